#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>

#include "common/hole_mouth.h"
#include "common/number_text.h"
#include "common/rounding.h"
#include "core/core_module.h"
#include "core/holes/holes.h"
#include "core/holes/walls.h"
#include "core/shared/walk.h"

namespace kelvane::core::holes {

namespace {

constexpr double kSameDiameterCm = 1e-05;  // two walls of one axis closer than this are one bore
constexpr double kTapFaceTol = 1e-06;      // cm
constexpr double kHeightTol = 0.01;        // cm
constexpr double kOpensUpDot = 0.5;
constexpr double kFacesDownDot = 0.01;  // a face below a hole's bottom rim looking down (or up) at all
constexpr double kRimTol = 1e-4;        // cm: an edge this close to a wall's top lies at its top

// What one call has learnt of a neighbour face, by entity token. The face around many holes (a plate's top) is
// met once per hole, and its box and projections grow with the holes in it; a plane's normal is the same at
// every point, so it is read once.
struct Neighbour {
  bool cylinder = false;
  std::optional<host::Vector3D> plane_normal;
  std::optional<double> lowest_z;  // setup Z of the lowest corner of its box
};
using Neighbours = std::unordered_map<std::string, Neighbour>;

// What is known of a face met across `edge`, learnt on first meeting it.
Neighbour& learn(const Ptr<host::BRepFace>& face, const Ptr<host::BRepEdge>& edge, Neighbours& known) {
  auto [it, fresh] = known.try_emplace(require(face, "face")->entityToken());
  Neighbour& info = it->second;
  if (fresh) {
    auto geometry = require(face->geometry(), "face geometry");
    info.cylinder = geometry->surfaceType() == host::SurfaceTypes::CylinderSurfaceType;
    if (geometry->surfaceType() == host::SurfaceTypes::PlaneSurfaceType) {
      host::Vector3D n;
      // At a point of the shared edge the on-face flag is not decisive: the normal is taken as given.
      require(face->evaluator(), "face evaluator")->getNormalAtPoint(edge->pointOnEdge(), n);
      info.plane_normal = n;
    }
  }
  return info;
}

// True when a face next to a rim of the top wall lets a tool in from above: a non-cylindrical face that faces
// up at the edge and lies entirely at or above the wall's top. A rounded or chamfered mouth between the wall and
// that face is part of the hole: the faces past it are judged as well.
bool opens_from_above(const detail::Wall& top_wall, const host::Vector3D& setup_z, const host::Matrix3D& to_wcs,
                      Neighbours& known) {
  const double top_z = top_wall.z_wcs;
  std::vector<std::string> wall_tokens{top_wall.face->entityToken()};
  for (const auto& part : top_wall.parts) wall_tokens.push_back(part->entityToken());
  for (const auto& rim : detail::rim_edges(top_wall)) {
    for (const auto& met : rim->faces()) {
      // The wall's own faces, and the other part of a split wall, are cylinders and skipped below.
      if (learn(met, rim, known).cylinder) continue;
      for (const auto& [nb, edge] : kelvane::faces_at_mouth(met, rim, wall_tokens)) {
        Neighbour& info = learn(nb, edge, known);
        if (info.cylinder) continue;
        host::Vector3D n;
        if (info.plane_normal) {
          n = *info.plane_normal;
        } else {
          // As above: at an edge point the flag is not decisive.
          require(nb->evaluator(), "face evaluator")->getNormalAtPoint(edge->pointOnEdge(), n);
        }
        if (n.dotProduct(setup_z) <= kOpensUpDot) continue;
        if (!info.lowest_z) {
          const auto box = require(nb->boundingBox(), "bounding box");
          // All eight corners: with a flipped or turned setup the model-space minimum is not the lowest point.
          info.lowest_z = detail::box_min_z_wcs(box->minPoint(), box->maxPoint(), to_wcs);
        }
        if (*info.lowest_z >= top_z - kHeightTol) return true;
      }
    }
  }
  return false;
}

// How much the face looks up the setup's Z where it meets `edge`.
double up_at(const Ptr<host::BRepFace>& face, const Ptr<host::BRepEdge>& edge, const host::Vector3D& setup_z) {
  host::Vector3D n;
  // At a point of the shared edge the on-face flag is not decisive: the normal is taken as given.
  require(face->evaluator(), "face evaluator")->getNormalAtPoint(edge->pointOnEdge(), n);
  return n.dotProduct(setup_z);
}

// What lies below the wall's top lets a drill's point through: a face looking down (the hole leaves the part,
// or opens into a wider recess or a cavity), also past a rounded or chamfered exit, or a cone looking up (a
// drill point modelled at the bottom). A flat floor, a rounded bottom or anything else stops the point at the
// bottom. The wall's lower edges are all its edges below its highest point, whatever their curve: a hole
// leaving through a slanted face ends in no circle.
bool tip_passes_bottom(const detail::Wall& wall, const host::Vector3D& setup_z, const host::Matrix3D& to_wcs) {
  // A wall written as stacked faces ends where its lowest piece does; the seams above it are no bottom.
  const std::vector<Ptr<host::BRepFace>> faces = detail::lowest_piece(wall);
  double top = kNoHeight;
  for (const auto& face : faces) top = std::max(top, box_max_z(face->boundingBox(), to_wcs));
  std::vector<std::string> own;
  for (const auto& face : faces) own.push_back(face->entityToken());
  for (const auto& face : faces) {
    for (const auto& edge : face->edges()) {
      host::Point3D at = require(edge, "edge")->pointOnEdge();
      at.transformBy(to_wcs);
      if (at.z > top - kRimTol) continue;
      for (const auto& nb : edge->faces()) {
        if (!nb || std::find(own.begin(), own.end(), nb->entityToken()) != own.end()) continue;
        const double up = up_at(nb, edge, setup_z);
        if (up < -kFacesDownDot) return true;
        if (up > kFacesDownDot &&
            require(nb->geometry(), "face geometry")->surfaceType() == host::SurfaceTypes::ConeSurfaceType)
          return true;
        const auto past = kelvane::faces_at_mouth(nb, edge, own);
        for (size_t i = 1; i < past.size(); ++i)
          if (up_at(past[i].face, past[i].edge, setup_z) < -kFacesDownDot) return true;
      }
    }
  }
  return false;
}

}  // namespace

std::optional<std::vector<HoleRecord>> _drill_analyze_all_holes(const HoleWalls& hole_walls,
                                                                const host::Vector3D& setup_z_axis,
                                                                const host::Matrix3D& modelToWcsTransform) {
  try {
    const auto groups = detail::group_walls(hole_walls.found, [](double) { return true; });
    std::vector<HoleRecord> records;
    Neighbours known;
    for (const auto& group : groups) {
      const auto walls = detail::sorted_top_down(group.walls);
      if (!opens_from_above(walls.front(), setup_z_axis, modelToWcsTransform, known)) continue;
      if (!detail::top_rim_is_reachable(walls.front(), setup_z_axis, modelToWcsTransform)) continue;

      HoleRecord rec;
      std::vector<std::vector<Ptr<host::BRepFace>>> wall_faces;
      const detail::Wall* lowest = nullptr;
      double prev_d = std::numeric_limits<double>::infinity();
      for (const auto& wall : walls) {
        const double d = kelvane::round_half_even(wall.radius_cm * 2, 6);
        if (d > prev_d) break;  // a wider wall below: a recess, not part of this hole
        bool repeated = false;
        for (double seen : rec.actual_diameters_cm)
          if (std::abs(d - seen) < kSameDiameterCm) repeated = true;
        if (repeated) continue;
        rec.all_faces.push_back(wall.face);
        wall_faces.push_back(detail::faces_of(wall));
        rec.actual_diameters_cm.push_back(d);
        prev_d = d;
        lowest = &wall;
      }
      rec.tip_through_bottom = tip_passes_bottom(*lowest, setup_z_axis, modelToWcsTransform);
      double min_d_cm = rec.actual_diameters_cm.front();
      for (double d : rec.actual_diameters_cm) min_d_cm = std::min(min_d_cm, d);

      if (const ThreadRange* row = MachiningCore::find_thread_range(min_d_cm * 10.0)) {
        rec.is_tapped = true;
        rec.thread_data = row;
        rec.thread_designation = row->designation;
      }
      for (size_t i = 0; i < rec.all_faces.size(); ++i) {
        rec.is_through_segments.push_back(
            HoleSegment{rec.all_faces[i], i + 1 == rec.all_faces.size(), std::move(wall_faces[i])});
        if (!rec.tap_face && std::abs(rec.actual_diameters_cm[i] - min_d_cm) < kTapFaceTol)
          rec.tap_face = rec.all_faces[i];
      }
      records.push_back(std::move(rec));
    }
    if (records.empty()) return std::nullopt;
    return records;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::vector<Ptr<host::BRepFace>> faces_of(const HoleSegment& segment) {
  return segment.faces.empty() ? std::vector<Ptr<host::BRepFace>>{segment.face} : segment.faces;
}

std::vector<Ptr<host::BRepFace>> faces_of(const BoreSegment& segment) {
  return segment.faces.empty() ? std::vector<Ptr<host::BRepFace>>{segment.face} : segment.faces;
}

std::vector<Ptr<host::BRepFace>> faces_of(const HoleRecord& hole) {
  std::vector<Ptr<host::BRepFace>> faces;
  if (hole.is_through_segments.empty()) return hole.all_faces;
  for (const auto& segment : hole.is_through_segments) {
    const auto own = faces_of(segment);
    faces.insert(faces.end(), own.begin(), own.end());
  }
  return faces;
}

std::vector<Ptr<host::BRepFace>> tap_faces_of(const HoleRecord& hole) {
  if (!hole.tap_face) return {};
  for (const auto& segment : hole.is_through_segments)
    if (segment.face == hole.tap_face) return faces_of(segment);
  return {hole.tap_face};
}

std::optional<std::vector<HoleRecord>> _drill_analyze_all_holes(const Ptr<host::ObjectCollection>& models,
                                                                const host::Vector3D& setup_z_axis,
                                                                const host::Matrix3D& modelToWcsTransform) {
  const auto walls = _hole_find_walls(models, setup_z_axis, modelToWcsTransform);
  return walls ? _drill_analyze_all_holes(*walls, setup_z_axis, modelToWcsTransform) : std::nullopt;
}

}  // namespace kelvane::core::holes
