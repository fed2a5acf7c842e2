// The surface_survey module object: the transforms and the blacklist of the latest survey, and the steps of a
// survey, public so that tests can drive each one on built parts.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "surface3d/surface_survey.h"

namespace kelvane::surface3d {

class SurfaceSurveyModule : public SurfaceSurvey {
 public:
  explicit SurfaceSurveyModule(host::ModuleInfo info);

  // ---- entry and query
  bool survey(const host::Ptr<host::Setup>& setup, const host::Matrix3D& vec_transform,
              const host::Matrix3D& pt_transform) override;
  std::set<std::string> get_survey_blacklist() const override;

  // ---- the steps of a survey (survey.cpp)
  // True as soon as one face off the blacklist needs 3D milling. Failures while listing bodies or faces reach
  // the caller; a face that cannot be read is skipped.
  bool _scan_for_3d_surfaces(const host::Ptr<host::ObjectCollection>& models, const host::Vector3D& z_axis) const;
  // True when some point of the face, spread over it, leans from SLOPE_MIN to SLOPE_STEEP_MAX degrees.
  bool _slopes_reach_band(const host::Ptr<host::BRepFace>& face) const;
  // Degrees between the face's normal at its point on face, in setup coordinates, and z_axis; 45.0 when the
  // normal cannot be had. Never throws.
  double _calculate_slope(const host::Ptr<host::BRepFace>& face, const host::Vector3D& z_axis) const;
  // The bodies of the models in collection order: an occurrence's or component's own, or the entry itself when
  // it is a body. Not de-duplicated; failures reach the caller.
  static std::vector<host::Ptr<host::BRepBody>> _get_all_bodies(const host::Ptr<host::ObjectCollection>& models);

  // ---- the blacklist (blacklist.cpp)
  // Replaces SURVEY_BLACKLIST with the tokens of the small fillets, rounded edges and chamfers of the models.
  void _build_survey_blacklist(const host::Ptr<host::ObjectCollection>& models, const host::Vector3D& z_axis);
  // How far the face reaches along the setup's Z, mm, over the eight corners of its box; null when unknown.
  std::optional<double> _face_height_mm(const host::Ptr<host::BRepFace>& face) const;

  // ---- constants and state
  static constexpr double FILLET_MAX_RADIUS = 3.0;  // mm
  static constexpr double CHAMFER_MAX_SIZE = 3.0;   // mm
  static constexpr double SLOPE_STEEP_MIN = 35.0;   // degrees
  static constexpr double SLOPE_STEEP_MAX = 88.0;   // degrees
  static constexpr double SLOPE_MIN = 0.1;          // degrees: flatter is a floor
  // Slopes arrive from coordinates an exporter rounded: a 35 degree plane reads 34.9999. A slope this close to
  // a bound is taken as lying on it.
  static constexpr double SLOPE_EPS = 0.01;  // degrees
  // Above this alignment of its axis with the setup's Z a cylinder is a hole's or a boss's wall.
  static constexpr double VERTICAL_AXIS = 0.985;
  static constexpr int SAMPLES_PER_SIDE = 7;
  // Lengths arrive in centimetres: a 3 mm fillet reads back a hair over 3.0 once multiplied by 10, and must
  // still count as 3 mm against the limits above.
  static constexpr double LENGTH_EPS_MM = 1e-6;
  static constexpr double SPLINE_RADIUS_TOL_MM = 0.05;
  std::optional<host::Matrix3D> VEC_TRANSFORM;
  std::optional<host::Matrix3D> PT_TRANSFORM;
  std::set<std::string> SURVEY_BLACKLIST;
};

}  // namespace kelvane::surface3d
