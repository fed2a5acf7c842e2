/*
 * Turns a setup's bodies and the families' face and edge tokens into the flat shapes of a top
 * view. build_scene sends model points through one Projector, so the areas, joins and heights
 * after it are in setup millimetres. A meshed face can give a filled region and, when steep and
 * taken by a family, a wall outline; the families' edges are chained into openings. Sorting by
 * depth comes last, so items painted in order let the higher cover the lower.
 */
#include "app/picture_scene.h"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "host/api/brep.h"
#include "host/sim/brep/brep_outline.h"

namespace driver::picture {

namespace {

// Clipper works on integers: micrometres keep every mesh node apart.
constexpr double kUnitsPerMm = 1000.0;
// A face whose view from above is less than this share of its area is steep: a wall the viewer sees edge on.
constexpr double kSteepShare = 0.25;
// Regions smaller than this (mm²) are slivers of the mesh, not something a reader could see.
constexpr double kSliverMm2 = 1e-4;

struct Projector {
  host::Matrix3D to_setup;
  // The factor of ten brings the host's lengths to the picture's millimetres: 2.5 becomes 25. The
  // point is taken by value, so the caller's stays in model space.
  host::Point3D operator()(host::Point3D p) const {
    p.transformBy(to_setup);
    return host::Point3D::create(p.x * 10.0, p.y * 10.0, p.z * 10.0);
  }
};

Projector projector_of(const host::Ptr<host::Setup>& setup) {
  host::Point3D origin;
  host::Vector3D x_axis, y_axis, z_axis;
  setup->workCoordinateSystem().getAsCoordinateSystem(origin, x_axis, y_axis, z_axis);
  Projector p{host::Matrix3D::create()};
  p.to_setup.setWithCoordinateSystem(origin, x_axis, y_axis, z_axis);
  // Built from the setup's origin and axes, the matrix leads from setup to model coordinates; the
  // projector needs the opposite direction.
  p.to_setup.invert();
  return p;
}

std::vector<host::Ptr<host::BRepBody>> bodies_of(const host::Ptr<host::Setup>& setup) {
  std::vector<host::Ptr<host::BRepBody>> bodies;
  auto models = setup->models();
  // A null model list ends the loop at once and gives no bodies; a model that is neither body,
  // occurrence nor component adds nothing.
  for (size_t i = 0; models && i < models->count(); ++i) {
    auto model = models->item(i);
    if (auto body = host::cast<host::BRepBody>(model))
      bodies.push_back(body);
    else if (auto occ = host::cast<host::Occurrence>(model))
      for (const auto& b : occ->bRepBodies()) bodies.push_back(b);
    else if (auto comp = host::cast<host::Component>(model))
      for (const auto& b : comp->bRepBodies()) bodies.push_back(b);
  }
  return bodies;
}

// Twice the signed area in X and Y, ignoring Z: positive when the corners run counter-clockwise
// seen from above. (0,0), (2,0), (0,2) gives 4, an area of 2.
double cross(const host::Point3D& a, const host::Point3D& b, const host::Point3D& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

double area_3d(const host::Point3D& a, const host::Point3D& b, const host::Point3D& c) {
  const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
  const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  return 0.5 * std::sqrt(nx * nx + ny * ny + nz * nz);
}

ClipperLib::IntPoint to_int(const host::Point3D& p) {
  return {static_cast<ClipperLib::cInt>(std::llround(p.x * kUnitsPerMm)),
          static_cast<ClipperLib::cInt>(std::llround(p.y * kUnitsPerMm))};
}

// The part of a face that faces +Z, as the union of its triangles that do; their weighted height on the side.
std::vector<Ring> facing_region(const std::vector<std::array<host::Point3D, 3>>& triangles, double& area, double& away,
                                double& mean_z) {
  ClipperLib::Paths up;
  double weighted = 0;
  area = away = 0;
  for (const auto& [a, b, c] : triangles) {
    // The sign stands for the side a triangle faces, so this relies on the mesh winding triangles
    // counter-clockwise seen from outside the body. An edge-on triangle gives zero and counts for
    // neither side.
    const double twice = cross(a, b, c);
    if (twice < 0) away -= twice / 2;
    if (twice <= 0) continue;
    up.push_back({to_int(a), to_int(b), to_int(c)});
    area += twice / 2;
    weighted += twice / 2 * (a.z + b.z + c.z) / 3;
  }
  mean_z = area > 0 ? weighted / area : 0;
  std::vector<Ring> rings;
  if (area < kSliverMm2) return rings;
  ClipperLib::Clipper clipper;
  clipper.AddPaths(up, ClipperLib::ptSubject, true);
  ClipperLib::Paths joined;
  // The triangles kept here wind the same way, so under the non-zero rule overlaps stay filled
  // instead of cancelling. Holes come back as paths of their own.
  clipper.Execute(ClipperLib::ctUnion, joined, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  for (const auto& path : joined) {
    // Clipper's area is in square micrometres and negative for holes, hence the absolute value and
    // the scale: 1e-4 mm² is 100 units.
    if (std::abs(ClipperLib::Area(path)) < kSliverMm2 * kUnitsPerMm * kUnitsPerMm) continue;
    Ring ring;
    ring.reserve(path.size());
    for (const auto& p : path) ring.emplace_back(p.X / kUnitsPerMm, p.Y / kUnitsPerMm);
    rings.push_back(std::move(ring));
  }
  return rings;
}

double distance(const std::pair<double, double>& a, const std::pair<double, double>& b) {
  return std::hypot(a.first - b.first, a.second - b.second);
}

// Edge strokes joined end to end into closed rings, in whichever direction each edge runs.
std::vector<Ring> chained(std::vector<Ring> strokes) {
  constexpr double kJoinMm = 0.01;
  std::vector<Ring> rings;
  std::vector<bool> used(strokes.size(), false);
  // A ring grows only at its back, until it meets its front or no unused stroke touches it; a
  // chain that never closes is returned as it stands. Strokes must not be empty, because front and
  // back are read. With edges A-B, C-B and C-A, the second is reversed and the ring runs A-B-C-A.
  for (size_t i = 0; i < strokes.size(); ++i) {
    if (used[i]) continue;
    used[i] = true;
    Ring ring = strokes[i];
    for (bool grew = true; grew && distance(ring.front(), ring.back()) > kJoinMm;) {
      grew = false;
      for (size_t j = 0; j < strokes.size() && !grew; ++j) {
        if (used[j]) continue;
        Ring next = strokes[j];
        if (distance(ring.back(), next.back()) <= kJoinMm) std::reverse(next.begin(), next.end());
        if (distance(ring.back(), next.front()) > kJoinMm) continue;
        ring.insert(ring.end(), next.begin() + 1, next.end());
        used[j] = grew = true;
      }
    }
    rings.push_back(std::move(ring));
  }
  return rings;
}

}  // namespace

Scene build_scene(const host::Ptr<host::Setup>& setup, const FaceFamilies& families) {
  const Projector project = projector_of(setup);
  std::map<std::string, std::vector<size_t>> families_of;
  for (size_t f = 0; f < families.size(); ++f)
    for (const auto& token : families[f].faces) {
      // f only rises, so each list is in ascending family order; the search keeps a token repeated
      // within one family from listing it twice.
      auto& list = families_of[token];
      if (std::find(list.begin(), list.end(), f) == list.end()) list.push_back(f);
    }

  Scene scene;
  const auto bodies = bodies_of(setup);
  for (const auto& body : bodies)
    for (const auto& face : body->faces()) {
      // The triangles are projected in place below, while mesh.loops stays in model space until
      // the wall is built.
      sim::FaceMesh mesh = sim::faceMesh(face);
      if (mesh.triangles.empty()) continue;
      double area = 0;
      for (auto& t : mesh.triangles) {
        for (auto& p : t) p = project(p);
        area += area_3d(t[0], t[1], t[2]);
      }
      const std::string token = face->entityToken();
      auto it = families_of.find(token);
      const std::vector<size_t> taken = it == families_of.end() ? std::vector<size_t>{} : it->second;

      // facing + away is the area seen in plan, whichever side shows. A flat 100 mm² face tilted
      // 80 degrees from level shows about 17 mm², under the limit of 25, so it counts as steep; if
      // it leans upwards it also gives a region.
      double facing = 0, away = 0, mean_z = 0;
      auto region = facing_region(mesh.triangles, facing, away, mean_z);
      if (!region.empty())
        scene.items.push_back({SceneItem::Kind::Region, token, std::move(region), mean_z, mean_z, taken});
      // What faces away is hidden; only a face seen edge on is a wall.
      if (taken.empty() || facing + away >= kSteepShare * area) continue;
      // A steep face shows from above as little more than its boundary: drawn as a line at its top, over the
      // faces it bounds there.
      SceneItem wall{SceneItem::Kind::Wall, token, {}, -std::numeric_limits<double>::max(), 0, taken};
      for (const auto& loop : mesh.loops) {
        Ring ring;
        for (const auto& p : loop) {
          const auto q = project(p);
          ring.emplace_back(q.x, q.y);
          wall.depth = std::max(wall.depth, q.z);
        }
        wall.rings.push_back(std::move(ring));
      }
      wall.height = wall.depth;
      // The small lift breaks ties at equal height: with a top at 20, a flat region has depth 20,
      // a wall 20.001 and an opening 20.002. height keeps the true value.
      wall.depth += 1e-3;
      if (!wall.rings.empty()) scene.items.push_back(std::move(wall));
    }

  std::map<std::string, host::Ptr<host::BRepEdge>> edges;
  bool any_edges = false;
  for (const auto& family : families) any_edges = any_edges || !family.edges.empty();
  // Edges are indexed only when some family names one, which spares walking all bodies otherwise.
  if (any_edges)
    for (const auto& body : bodies)
      for (const auto& edge : body->edges()) edges.emplace(edge->entityToken(), edge);
  for (size_t f = 0; f < families.size(); ++f) {
    if (families[f].edges.empty()) continue;
    std::vector<Ring> strokes;
    double top = -std::numeric_limits<double>::max();
    for (const auto& token : families[f].edges) {
      auto it = edges.find(token);
      auto evaluator = it == edges.end() ? nullptr : it->second->evaluator();
      std::vector<host::Point3D> points;
      // A token without a matching edge, or an edge without usable strokes, is skipped; the
      // opening is chained from the rest.
      if (!evaluator || !evaluator->getStrokes(0.001, points) || points.size() < 2) continue;
      Ring stroke;
      for (const auto& p : points) {
        const auto q = project(p);
        stroke.emplace_back(q.x, q.y);
        top = std::max(top, q.z);
      }
      strokes.push_back(std::move(stroke));
    }
    if (strokes.empty()) continue;
    scene.items.push_back({SceneItem::Kind::Opening, "", chained(std::move(strokes)), top + 2e-3, top, {f}});
  }

  // The limits start inverted so that the first point sets both ends. If they are still inverted
  // afterwards, nothing was drawn, and the fallbacks below give a unit square and a zero height
  // range.
  scene.x0 = scene.y0 = scene.z0 = std::numeric_limits<double>::max();
  scene.x1 = scene.y1 = scene.z1 = -std::numeric_limits<double>::max();
  for (const auto& item : scene.items) {
    for (const auto& ring : item.rings)
      for (const auto& [x, y] : ring) {
        scene.x0 = std::min(scene.x0, x), scene.x1 = std::max(scene.x1, x);
        scene.y0 = std::min(scene.y0, y), scene.y1 = std::max(scene.y1, y);
      }
    if (item.kind == SceneItem::Kind::Region)
      scene.z0 = std::min(scene.z0, item.height), scene.z1 = std::max(scene.z1, item.height);
  }
  if (scene.x0 > scene.x1) scene.x0 = scene.y0 = 0, scene.x1 = scene.y1 = 1;
  if (scene.z0 > scene.z1) scene.z0 = scene.z1 = 0;
  // Stability keeps items of equal depth in the order they were added, so the drawing does not
  // vary between runs on the same input.
  std::stable_sort(scene.items.begin(), scene.items.end(),
                   [](const SceneItem& a, const SceneItem& b) { return a.depth < b.depth; });
  return scene;
}

}  // namespace driver::picture
