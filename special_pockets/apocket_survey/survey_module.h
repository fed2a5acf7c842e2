// The apocket_survey module object: its state (the transforms of the latest survey, the bound registry) and
// the steps of a survey, public so that tests can drive each one on built parts.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "special_pockets/apocket_survey.h"

namespace kelvane::apocket {

class ApocketSurveyModule : public ApocketSurvey {
 public:
  explicit ApocketSurveyModule(host::ModuleInfo info);

  // ---- entry and queries
  std::vector<ApocketRecordPtr> survey_apockets(
      const host::Ptr<host::Setup>& setup, const std::vector<host::Ptr<host::BRepFace>>& floor_faces,
      const host::Matrix3D& vec_transform, const host::Matrix3D& pt_transform,
      const std::optional<std::set<std::string>>& existing_blacklist = std::nullopt) override;
  std::set<std::string> get_apocket_registry() const;
  bool is_registered(const std::string& face_token) const;

  // ---- one floor (floor_analysis.cpp)
  // The record of the pocket around the floor, or null when no corner face beside it is non-2.5D. Host
  // failures other than those of the height and wall tests reach the caller.
  ApocketRecordPtr _analyze_pocket_for_apocket(const host::Ptr<host::BRepFace>& floor_face,
                                               const host::Vector3D& z_axis,
                                               const std::set<std::string>& blacklist) const;
  // Height of the face in setup coordinates, cm, over the eight corners of its box: "min", "max", else the
  // middle. 0.0 when it cannot be measured.
  double _get_face_z(const host::Ptr<host::BRepFace>& face, const std::string& mode = "avg") const;
  // A plane whose normal at its point on face lies within about 5.7 degrees of horizontal. Never throws.
  bool _is_vertical_wall(const host::Ptr<host::BRepFace>& face, const host::Vector3D& z_axis) const;

  // ---- floors at one height (merge.cpp)
  static ApocketRecordPtr _merge_apockets(const std::vector<ApocketRecordPtr>& results);

  // ---- state
  static constexpr double FILLET_MAX_RADIUS = 3.0;
  static constexpr double CHAMFER_MAX_SIZE = 3.0;
  static constexpr double Z_TOLERANCE = 0.05;  // cm: floors closer than this form one pocket
  std::string CURRENT_DIR;
  host::Ptr<ApocketClaims> registry;
  std::optional<host::Matrix3D> VEC_TRANSFORM;
  std::optional<host::Matrix3D> PT_TRANSFORM;
};

}  // namespace kelvane::apocket
