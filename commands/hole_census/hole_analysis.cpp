// The report's hole analysis: cylinders along the setup's Z axis that bound a hole (not a boss), grouped by
// their axis position in setup coordinates, kept when they open onto a face looking up, walked from the top
// down for their distinct diameters, and matched against the report's thread table.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "commands/hole_census/hole_census_module.h"
#include "common/full_rim.h"
#include "common/hole_mouth.h"
#include "common/require.h"
#include "common/rounding.h"

namespace kelvane::hole_census {

namespace {

// Cylinders within about 0.81 degrees of the setup's Z axis, either way.
constexpr double kAxisAlignment = 0.9999;
// A rim opens onto a face whose normal lies less than 60 degrees from the setup's Z axis.
constexpr double kOpenFaceAlignment = 0.5;
// Rims of partial faces closer than this (cm) along the axis are one rim.
constexpr double kRimHeightCm = 0.0001;
// Diameters closer than this (cm) are one diameter of the hole.
constexpr double kSameDiameterCm = 0.00001;
// The thread table's bounds are widened by this (mm), both ends inclusive.
constexpr double kThreadEpsilonMm = 0.00001;

host::Vector3D surface_normal(const host::Ptr<host::BRepFace>& face, const host::Point3D& at) {
  host::Vector3D normal;
  kelvane::require(face->evaluator(), "face evaluator")->getNormalAtPoint(at, normal);  // the flag is not decisive
  return normal;
}

bool is_cylinder(const host::Ptr<host::BRepFace>& face) {
  return kelvane::require(face->geometry(), "face geometry")->surfaceType() == host::SurfaceTypes::CylinderSurfaceType;
}

std::vector<host::Ptr<host::BRepEdge>> edges_of_type(const host::Ptr<host::BRepFace>& face, host::Curve3DTypes type) {
  std::vector<host::Ptr<host::BRepEdge>> found;
  for (const auto& edge : face->edges()) {
    if (kelvane::require(kelvane::require(edge, "edge")->geometry(), "edge geometry")->curveType() == type)
      found.push_back(edge);
  }
  return found;
}

std::vector<host::Ptr<host::BRepEdge>> circular_edges(const host::Ptr<host::BRepFace>& face) {
  return edges_of_type(face, host::Curve3DTypes::Circle3DCurveType);
}

host::Point3D wcs_center(const host::Ptr<host::BRepEdge>& edge, const host::Matrix3D& modelToWcsTransform) {
  const auto curve = edge->geometry();
  host::Point3D center;
  if (auto arc = host::cast<host::Arc3D>(curve)) {
    center = arc->center();
  } else {
    center = kelvane::require(host::cast<host::Circle3D>(curve), "circle of a circular edge")->center();
  }
  center.transformBy(modelToWcsTransform);
  return center;
}

// The component of `v` perpendicular to the unit axis, normalised (a zero vector stays zero).
host::Vector3D across_axis(host::Vector3D v, const host::Vector3D& unit_axis) {
  const double along = v.dotProduct(unit_axis);
  v.subtract(host::Vector3D::create(unit_axis.x * along, unit_axis.y * along, unit_axis.z * along));
  v.normalize();
  return v;
}

// The wall of a hole faces its axis; the outside of a boss faces away from it. Both vectors are taken across
// the cylinder's own axis, so the test holds whatever the setup's orientation.
bool faces_away_from_axis(const host::Ptr<host::BRepFace>& face, const host::Cylinder& cylinder) {
  auto axis = cylinder.axis();
  axis.normalize();
  const auto point = face->pointOnFace();
  const auto normal = surface_normal(face, point);
  const auto radial = across_axis(cylinder.origin().vectorTo(point), axis);
  const auto flat_normal = across_axis(normal, axis);
  return radial.dotProduct(flat_normal) > 0;
}

struct Segment {
  host::Ptr<host::BRepFace> face;                // the wall, or the first of the partial faces it is written as
  double height = 0;                             // setup z of the face's top rim centre, cm
  std::vector<host::Ptr<host::BRepFace>> parts;  // partial faces whose arcs close the circle; empty for one face
};

// Partial cylinder faces of one axis and radius, gathered until every face was seen.
struct PartialWall {
  std::pair<double, double> axis;
  std::vector<host::Ptr<host::BRepFace>> faces;
  std::vector<kelvane::RimArc> arcs;
};

using AxisKey = std::pair<double, double>;

// Key order is the order of first use.
class SegmentsByAxis {
 public:
  void add(const AxisKey& key, Segment segment) {
    auto [it, fresh] = index_.try_emplace(key, groups_.size());
    if (fresh) groups_.emplace_back();
    groups_[it->second].push_back(std::move(segment));
  }
  std::vector<std::vector<Segment>>& groups() { return groups_; }

 private:
  std::map<AxisKey, size_t> index_;
  std::vector<std::vector<Segment>> groups_;
};

std::vector<host::Ptr<host::BRepBody>> gather_bodies(const host::Ptr<host::ObjectCollection>& models) {
  std::vector<host::Ptr<host::BRepBody>> bodies;
  for (size_t i = 0; i < models->count(); ++i) {
    auto model = models->item(i);
    if (auto body = host::cast<host::BRepBody>(model)) {
      bodies.push_back(body);
    } else if (auto occurrence = host::cast<host::Occurrence>(model)) {
      // An occurrence whose bodies cannot be read adds what it gave before failing.
      try {
        for (const auto& occurrence_body : occurrence->bRepBodies())
          if (occurrence_body) bodies.push_back(occurrence_body);
      } catch (const std::exception&) {
      }
    }
  }
  return bodies;
}

// The rims of a segment: its full circles, or the arcs of its partial faces.
std::vector<host::Ptr<host::BRepEdge>> rim_edges(const Segment& segment) {
  if (segment.parts.empty()) return circular_edges(segment.face);
  std::vector<host::Ptr<host::BRepEdge>> rims;
  for (const auto& part : segment.parts)
    for (const auto& edge : edges_of_type(part, host::Curve3DTypes::Arc3DCurveType)) rims.push_back(edge);
  return rims;
}

// A rim opens onto a face looking up; a rounded or chamfered mouth between the wall and that face is part of
// the hole, so the faces past it count too.
bool opens_upward(const Segment& top, const host::Vector3D& setup_z_axis) {
  const auto top_token = top.face->entityToken();
  std::vector<std::string> wall_tokens{top_token};
  for (const auto& part : top.parts) wall_tokens.push_back(part->entityToken());
  for (const auto& edge : rim_edges(top)) {
    for (const auto& neighbour : edge->faces()) {
      if (!neighbour) continue;
      if (neighbour->entityToken() == top_token) continue;
      if (is_cylinder(neighbour)) continue;
      for (const auto& [face, across] : kelvane::faces_at_mouth(neighbour, edge, wall_tokens)) {
        if (is_cylinder(face)) continue;
        if (surface_normal(face, across->pointOnEdge()).dotProduct(setup_z_axis) > kOpenFaceAlignment) return true;
      }
    }
  }
  return false;
}

std::optional<HoleReportRecord> hole_record(std::vector<Segment>& segments, const host::Vector3D& setup_z_axis,
                                            const ThreadTable& thread_table) {
  if (segments.empty()) return std::nullopt;
  std::stable_sort(segments.begin(), segments.end(),
                   [](const Segment& a, const Segment& b) { return a.height > b.height; });
  if (!opens_upward(segments.front(), setup_z_axis)) return std::nullopt;

  HoleReportRecord record;
  double previous_diameter = std::numeric_limits<double>::infinity();
  for (const auto& segment : segments) {
    auto cylinder =
        kelvane::require(host::cast<host::Cylinder>(segment.face->geometry()), "cylinder of a cylindrical face");
    const double current_diameter = kelvane::round_half_even(2.0 * cylinder->radius(), 6);
    if (current_diameter > previous_diameter) break;  // wider below: not part of the hole from the top
    const bool duplicate =
        std::any_of(record.actual_diameters_cm.begin(), record.actual_diameters_cm.end(),
                    [&](double kept) { return std::fabs(kept - current_diameter) < kSameDiameterCm; });
    if (duplicate) continue;
    record.all_faces.push_back(segment.face);
    record.actual_diameters_cm.push_back(current_diameter);
    previous_diameter = current_diameter;
  }
  if (record.all_faces.empty()) return std::nullopt;

  const double min_diameter_mm =
      *std::min_element(record.actual_diameters_cm.begin(), record.actual_diameters_cm.end()) * 10.0;
  for (const auto& [designation, row] : thread_table) {
    if (row[0] - kThreadEpsilonMm <= min_diameter_mm && min_diameter_mm <= row[1] + kThreadEpsilonMm) {
      record.is_tapped = true;
      record.thread_data = row;
      record.thread_designation = designation;
      break;
    }
  }
  record.report_type_str = record.all_faces.size() == 1 ? "Simple Hole" : "Counterbore";
  if (record.is_tapped) record.report_type_str += " (Thread Match: " + record.thread_designation + ")";
  record.report_diameters = record.actual_diameters_cm;
  std::stable_sort(record.report_diameters.begin(), record.report_diameters.end(), std::greater<>());
  return record;
}

std::vector<HoleReportRecord> find_holes(const host::Ptr<host::ObjectCollection>& models,
                                         const host::Vector3D& setup_z_axis, const host::Matrix3D& modelToWcsTransform,
                                         const ThreadTable& thread_table) {
  kelvane::require(models, "models");
  SegmentsByAxis cyl_by_center;
  std::vector<PartialWall> partials;
  std::map<std::pair<AxisKey, double>, size_t> partial_index;
  for (const auto& body : gather_bodies(models)) {
    for (const auto& face : body->faces()) {
      if (!face || !is_cylinder(face)) continue;
      auto cylinder = kelvane::require(host::cast<host::Cylinder>(face->geometry()), "cylinder of a cylindrical face");
      if (std::fabs(cylinder->axis().dotProduct(setup_z_axis)) < kAxisAlignment) continue;
      if (faces_away_from_axis(face, *cylinder)) continue;
      const auto circles = circular_edges(face);
      if (circles.empty()) {
        // A partial cylinder counts only with the others of its axis and radius that close the circle.
        const auto arcs = edges_of_type(face, host::Curve3DTypes::Arc3DCurveType);
        if (arcs.empty()) continue;
        const auto centre = wcs_center(arcs.front(), modelToWcsTransform);
        const AxisKey axis{kelvane::round_half_even(centre.x, 6), kelvane::round_half_even(centre.y, 6)};
        auto [it, fresh] =
            partial_index.try_emplace({axis, kelvane::round_half_even(cylinder->radius(), 6)}, partials.size());
        if (fresh) partials.push_back(PartialWall{axis, {}, {}});
        partials[it->second].faces.push_back(face);
        for (const auto& edge : arcs) {
          auto arc = kelvane::require(host::cast<host::Arc3D>(edge->geometry()), "arc of an arc edge");
          partials[it->second].arcs.push_back(
              {wcs_center(edge, modelToWcsTransform).z, std::fabs(arc->endAngle() - arc->startAngle())});
        }
        continue;
      }

      const auto first_center = wcs_center(circles.front(), modelToWcsTransform);
      const AxisKey key{kelvane::round_half_even(first_center.x, 6), kelvane::round_half_even(first_center.y, 6)};
      // The top rim gives the height, whichever rim the host lists first, so coaxial segments sort by where
      // they start.
      double top = first_center.z;
      for (size_t i = 1; i < circles.size(); ++i) top = std::max(top, wcs_center(circles[i], modelToWcsTransform).z);
      cyl_by_center.add(key, Segment{face, top, {}});
    }
  }
  for (const auto& partial : partials) {
    if (auto rim = kelvane::highest_full_rim(partial.arcs, kRimHeightCm))
      cyl_by_center.add(partial.axis, Segment{partial.faces.front(), *rim, partial.faces});
  }

  std::vector<HoleReportRecord> records;
  for (auto& segments : cyl_by_center.groups()) {
    if (auto record = hole_record(segments, setup_z_axis, thread_table)) records.push_back(std::move(*record));
  }
  return records;
}

}  // namespace

std::optional<std::vector<HoleReportRecord>> analyze_all_holes(const host::Ptr<host::Setup>&,
                                                               const host::Ptr<host::ObjectCollection>& models,
                                                               const host::Vector3D& setup_z_axis,
                                                               const host::Matrix3D& modelToWcsTransform,
                                                               const host::Ptr<host::UserInterface>& ui,
                                                               const ThreadTable& thread_table) {
  try {
    auto records = find_holes(models, setup_z_axis, modelToWcsTransform, thread_table);
    if (records.empty()) return std::nullopt;
    return records;
  } catch (const std::exception&) {
    if (ui) ui->messageBox("Hole Analysis Failed:\n" + host::format_trace());
    return std::nullopt;
  }
}

}  // namespace kelvane::hole_census
