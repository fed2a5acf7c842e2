// The host's indexed answers against its plain walk (KELVANE_SIM_REFERENCE): an edge's co-edges found through
// its faces' co-edge tables, and rays that meet only the faces a box tree keeps, on a plate whose top face holds
// many loops; curves, surfaces, normals and points on faces kept once read; distances between edges kept once
// measured. The answers must be the same object for object and bit for bit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <Precision.hxx>

#include "host/api/brep.h"
#include "host/sim/brep/brep_document.h"
#include "host/sim/brep/brep_outline.h"
#include "host/sim/brep/ray_box_tree.h"
#include "host/sim/speed_settings.h"
#include "tests/support/part_builder.h"
#include "tests/support/step_read.h"

namespace {

using host::Ptr;
using support::PartBuilder;

// 4 x 3 features of every kind the host treats apart: through, blind and split-wall holes, counterbores,
// rounded pockets, a pocket with an island.
support::Part featurePlate() {
  PartBuilder b;
  b.box(120, 90, 20);
  support::addFeatureGrid(b);
  return b.build();
}

// A token without its body's prefix: the two builds number their bodies apart.
std::string local(const std::string& token) { return token.substr(token.find('.') + 1); }

// Each edge's end vertices (asked twice) and each of its co-edges as its face, its loop's place in the face and
// its own place in the loop.
std::vector<std::string> coEdgeTable(const Ptr<host::BRepBody>& body) {
  std::vector<std::string> rows;
  auto token = [](const Ptr<host::BRepVertex>& v) { return v ? local(v->entityToken()) : std::string("-"); };
  for (const auto& e : body->edges()) {
    std::string row = local(e->entityToken());
    for (int ask = 0; ask < 2; ++ask) row += " " + token(e->startVertex()) + ">" + token(e->endVertex());
    row += ":";
    for (const auto& c : e->coEdges()) {
      const auto face = c->loop()->face();
      const auto& loops = face->loops();
      const size_t l = std::find(loops.begin(), loops.end(), c->loop()) - loops.begin();
      const auto& cs = c->loop()->coEdges();
      const size_t k = std::find(cs.begin(), cs.end(), c) - cs.begin();
      row += " " + local(face->entityToken()) + "/" + std::to_string(l) + "/" + std::to_string(k) +
             (c->isOpposedToEdge() ? "-" : "+");
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(FastQueries, EveryEdgesVerticesAndCoEdgesAreThoseOfTheWalkOverEveryLoop) {
  sim::SpeedScope settings;
  settings.set(sim::SpeedSettings::reference());
  const auto reference = coEdgeTable(featurePlate().body);
  settings.set(sim::SpeedSettings::fast());
  const auto part = featurePlate();
  size_t mostLoops = 0;
  for (const auto& f : part.body->faces()) mostLoops = std::max(mostLoops, f->loops().size());
  ASSERT_GE(mostLoops, 12u) << "the top face should hold a loop per feature";
  EXPECT_EQ(coEdgeTable(part.body), reference);
}

// A geometry's kind and values, bit for bit.
std::string describe(const host::Ptr<host::Base>& g) {
  std::ostringstream out;
  out << std::hexfloat << g->objectType();
  auto p = [&](const host::Point3D& v) { out << " " << v.x << "," << v.y << "," << v.z; };
  auto v = [&](const host::Vector3D& d) { out << " " << d.x << "," << d.y << "," << d.z; };
  if (auto s = host::cast<host::Plane>(g)) {
    p(s->origin()), v(s->normal()), v(s->uDirection()), v(s->vDirection());
  } else if (auto c = host::cast<host::Cylinder>(g)) {
    p(c->origin()), v(c->axis()), out << " " << c->radius();
  } else if (auto k = host::cast<host::Cone>(g)) {
    p(k->origin()), v(k->axis()), out << " " << k->radius() << " " << k->halfAngle();
  } else if (auto l = host::cast<host::Line3D>(g)) {
    p(l->startPoint()), p(l->endPoint());
  } else if (auto ci = host::cast<host::Circle3D>(g)) {
    p(ci->center()), v(ci->normal()), out << " " << ci->radius();
  } else if (auto a = host::cast<host::Arc3D>(g)) {
    p(a->center()), v(a->normal()), v(a->referenceVector()), p(a->startPoint()), p(a->endPoint());
    out << " " << a->radius() << " " << a->startAngle() << " " << a->endAngle();
  }
  return out.str();
}

// Every face's surface and every edge's curve, read twice, and each face's normal at points over its box.
std::vector<std::string> geometryTable(const Ptr<host::BRepBody>& body) {
  std::vector<std::string> rows;
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& f : body->faces()) {
      const auto g = f->geometry();
      EXPECT_EQ(g->evaluator(), f->evaluator());
      std::string row = describe(g);
      {
        // Its parameter bounds and its point inside (a face may have none).
        std::ostringstream out;
        const auto range = f->evaluator()->parametricRange();
        out << std::hexfloat << " " << range.minPoint().x << "," << range.minPoint().y << "," << range.maxPoint().x
            << "," << range.maxPoint().y;
        try {
          const auto inside = f->pointOnFace();
          out << " " << inside.x << "," << inside.y << "," << inside.z;
        } catch (const host::HostError&) {
          out << " none";
        }
        row += out.str();
      }
      const auto box = f->boundingBox();
      for (double t : {0.0, 0.25, 0.5, 1.0}) {
        const host::Point3D at{box->minPoint().x + t * (box->maxPoint().x - box->minPoint().x),
                               box->minPoint().y + t * (box->maxPoint().y - box->minPoint().y),
                               box->minPoint().z + t * (box->maxPoint().z - box->minPoint().z)};
        host::Vector3D n;
        const bool ok = f->evaluator()->getNormalAtPoint(at, n);
        std::ostringstream out;
        out << std::hexfloat << " " << ok << ":" << n.x << "," << n.y << "," << n.z << " " << f->isPointOnFace(at);
        row += out.str();
      }
      // On its boundary, where the classifiers decide within their tolerance.
      row += " on edges:";
      for (const auto& e : f->edges()) row += f->isPointOnFace(e->pointOnEdge()) ? "1" : "0";
      rows.push_back(row);
    }
    for (const auto& e : body->edges()) {
      const auto g = e->geometry();
      EXPECT_EQ(g->evaluator(), e->evaluator());
      rows.push_back(describe(g));
    }
  }
  return rows;
}

// The plate as a STEP file gives it: planes without curves of their edges, which the host then stores.
Ptr<host::BRepBody> readBack(const TopoDS_Shape& shape, const std::filesystem::path& path) {
  sim::writeStep(shape, path.string(), "Plate");
  auto design = support::read_step(path.string());
  return design->rootComponent()->bRepBodies().front();
}

TEST(FastQueries, KeptGeometryIsAFreshCopyOfWhatTheKernelGives) {
  sim::SpeedScope settings;
  settings.set(sim::SpeedSettings::reference());
  const auto reference = geometryTable(featurePlate().body);
  settings.set(sim::SpeedSettings::fast());
  const auto part = featurePlate();
  EXPECT_EQ(geometryTable(part.body), reference);

  const auto dir = std::filesystem::temp_directory_path() / ("kelvane_fast_queries_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const TopoDS_Shape shape = sim::SimDesign::shapeOf(part.body);
  settings.set(sim::SpeedSettings::reference());
  const auto readReference = geometryTable(readBack(shape, dir / "reference.step"));
  settings.set(sim::SpeedSettings::fast());
  EXPECT_EQ(geometryTable(readBack(shape, dir / "fast.step")), readReference);
  std::filesystem::remove_all(dir);
  // Each call hands out its own object: a caller's copy is its own.
  const auto& face = part.body->faces().front();
  EXPECT_NE(face->geometry(), face->geometry());
  const auto& edge = part.body->edges().front();
  EXPECT_NE(edge->geometry(), edge->geometry());
}

// Distances between edges (a fifth of the ordered pairs, some both ways), each asked twice, as value and end points
// or the failure's text; then again once every face is meshed (its edges then carry polygons the kernel bounds them
// by).
std::vector<std::string> distanceTable(const Ptr<host::BRepBody>& body) {
  std::vector<std::string> rows;
  sim::installSimMeasureManager();
  auto measure = host::measureManager();
  const auto& edges = body->edges();
  auto bits = [](double x) {
    unsigned long long u;
    std::memcpy(&u, &x, sizeof u);
    return std::to_string(u);
  };
  auto pass = [&] {
    for (size_t i = 0; i < edges.size(); ++i)
      for (size_t j = 0; j < edges.size(); ++j) {
        if ((i * 7 + j) % 5 != 0) continue;
        for (int ask = 0; ask < 2; ++ask) {
          std::string row = local(edges[i]->entityToken()) + " " + local(edges[j]->entityToken()) + ":";
          try {
            const auto r = measure->measureMinimumDistance(edges[i], edges[j]);
            for (double x : {r->value(), r->positionOne().x, r->positionOne().y, r->positionOne().z, r->positionTwo().x,
                             r->positionTwo().y, r->positionTwo().z})
              row += " " + bits(x);
          } catch (const host::HostError& e) {
            row += std::string(" failed: ") + e.what();
          }
          rows.push_back(row);
        }
      }
  };
  pass();
  for (const auto& f : body->faces()) sim::faceOutline(f, 0.05);
  pass();
  return rows;
}

TEST(FastQueries, KeptDistancesBetweenEdgesAreTheKernelsBeforeAndAfterMeshing) {
  sim::SpeedScope settings;
  settings.set(sim::SpeedSettings::reference());
  const auto reference = distanceTable(featurePlate().body);
  settings.set(sim::SpeedSettings::fast());
  const auto fast = distanceTable(featurePlate().body);
  ASSERT_EQ(fast.size(), reference.size());
  EXPECT_GT(fast.size(), 1000u);
  for (size_t i = 0; i < fast.size(); ++i) EXPECT_EQ(fast[i], reference[i]);
}

struct Ray {
  host::Point3D origin;
  host::Vector3D direction;
};

// Rays from every side, on a grid across the plate and along the features' edges (grazing walls and box sides),
// from inside the part and from outside.
std::vector<Ray> rays() {
  std::vector<Ray> out;
  const host::Vector3D directions[] = {{0, 0, -1}, {0, 0, 1},    {1, 0, 0},     {0, -1, 0},
                                       {1, 2, -3}, {-2, 1, 0.5}, {1e-9, 0, -1}, {0.3, 0, -1}};
  std::vector<double> xs, ys;
  for (int i = 0; i <= 24; ++i) xs.push_back(0.5 * i);  // cm
  for (int i = 0; i <= 18; ++i) ys.push_back(0.5 * i);
  // Tangent to a hole's wall, on a pocket's side, on an island's side (cm).
  for (double x : {1.5 - 0.3, 1.5 + 0.3, 10.5 - 0.8, 10.5 + 1.0, 7.5 - 0.3, 4.5 + 0.55}) xs.push_back(x);
  for (double y : {1.5 + 0.3, 4.5 - 1.0, 4.5 + 0.3, 7.5 - 0.6}) ys.push_back(y);
  for (const auto& d : directions)
    for (double x : xs)
      for (double y : ys) {
        const double z = d.z < 0 ? 2.5 : d.z > 0 ? -0.5 : 1.5;
        out.push_back({{x, y, z}, d});
      }
  // From inside the material and from a face itself.
  out.push_back({{0.2, 0.2, 1.0}, {0, 0, 1}});
  out.push_back({{0.2, 0.2, 2.0}, {0, 0, 1}});
  out.push_back({{0.2, 0.2, 2.0}, {0, 0, -1}});
  return out;
}

struct Hit {
  std::string face;
  double x, y, z;
  bool operator==(const Hit&) const = default;
};

std::vector<std::vector<Hit>> castAll(const Ptr<host::BRepBody>& body) {
  std::vector<std::vector<Hit>> all;
  for (const auto& r : rays()) {
    std::vector<host::Point3D> points;
    const auto hits =
        body->findBRepUsingRay(r.origin, r.direction, host::BRepEntityTypes::BRepFaceEntityType, -1, false, &points);
    std::vector<Hit> row;
    for (size_t i = 0; i < hits->count(); ++i)
      row.push_back(
          {local(host::cast<host::BRepFace>(hits->item(i))->entityToken()), points[i].x, points[i].y, points[i].z});
    all.push_back(std::move(row));
  }
  return all;
}

TEST(FastQueries, RaysHitTheSameFacesAtTheSamePointsAsTheReferenceHost) {
  sim::SpeedScope settings;
  settings.set(sim::SpeedSettings::reference());
  const auto reference = castAll(featurePlate().body);
  settings.set(sim::SpeedSettings::fast());
  const auto fast = castAll(featurePlate().body);
  ASSERT_EQ(fast.size(), reference.size());
  size_t hitting = 0;
  for (size_t i = 0; i < fast.size(); ++i) {
    hitting += !reference[i].empty();
    EXPECT_EQ(fast[i], reference[i]) << "ray " << i;
  }
  EXPECT_GT(hitting, fast.size() / 2) << "most rays should meet the part";
}

// The tree may keep more than the box tests would, never fewer: every box the line is not out of and that does
// not lie wholly behind the origin is a candidate, and the candidates come in ascending order.
TEST(FastQueries, BoxTreeKeepsEveryBoxTheLineCanMeet) {
  std::vector<Bnd_Box> boxes;
  auto add = [&](double x0, double y0, double z0, double x1, double y1, double z1) {
    Bnd_Box b;
    b.Update(x0, y0, z0, x1, y1, z1);
    b.Enlarge(Precision::Confusion());
    boxes.push_back(b);
  };
  for (int i = 0; i < 40; ++i) add(i, 0, 0, i + 0.5, 1, 1);  // a row of cubes
  add(0, 0, 2, 40, 1, 2);                                    // flat, like a plane face
  add(10.25, 0.5, -3, 10.25, 0.5, 3);                        // a segment
  boxes.emplace_back();                                      // void: never met
  const sim::RayBoxTree tree(boxes);
  struct Case {
    const char* what;
    gp_Pnt origin;
    gp_Dir direction;
  };
  const Case cases[] = {
      {"along the row", {-1, 0.5, 0.5}, {1, 0, 0}},
      {"back along the row from its middle", {20.2, 0.5, 0.5}, {-1, 0, 0}},
      {"down through one cube", {7.25, 0.5, 5}, {0, 0, -1}},
      {"down between two cubes", {7.75, 0.5, 5}, {0, 0, -1}},
      {"down a cube's side", {7.5, 0.5, 5}, {0, 0, -1}},
      {"in the flat box's plane", {-1, 0.5, 2}, {1, 0, 0}},
      {"grazing the row's top", {-1, 1, 1}, {1, 0, 0}},
      {"onto the segment", {10.25, 0.5, 9}, {0, 0, -1}},
      {"almost vertical", {3.2, 0.4, 9}, {1e-12, 0, -1}},
      {"slanting", {-2, -1, 4}, {3, 1, -1}},
      {"away from everything", {-1, 0.5, 0.5}, {-1, 0, 0}},
  };
  auto behind = [](const Bnd_Box& box, const gp_Lin& line) {
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    const gp_Dir& d = line.Direction();
    const double far = (d.X() > 0 ? x1 : x0) * d.X() + (d.Y() > 0 ? y1 : y0) * d.Y() + (d.Z() > 0 ? z1 : z0) * d.Z();
    return far < line.Location().XYZ().Dot(d.XYZ()) - Precision::Confusion();
  };
  for (const auto& c : cases) {
    const gp_Lin line(c.origin, c.direction);
    std::vector<int> got;
    tree.candidates(line, got);
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end())) << c.what;
    EXPECT_TRUE(std::adjacent_find(got.begin(), got.end()) == got.end()) << c.what;
    for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
      if (boxes[i].IsVoid() || boxes[i].IsOut(line) || behind(boxes[i], line)) continue;
      EXPECT_TRUE(std::binary_search(got.begin(), got.end(), i)) << c.what << ": box " << i;
    }
  }
}

}  // namespace
