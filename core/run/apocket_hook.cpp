// The bridge to the special-pocket modules: which floors they are offered, and when they run.
#include <algorithm>
#include <cmath>
#include <set>

#include "core/core_module.h"
#include "core/pockets/pockets.h"
#include "core/run/run.h"
#include "core/shared/hole_floor.h"
#include "core/shared/room.h"
#include "core/shared/tool_fit.h"
#include "core/shared/unmachined.h"
#include "core/shared/walk.h"
#include "special_pockets/apocket_builder.h"
#include "special_pockets/apocket_survey.h"

namespace kelvane::core {

namespace {

constexpr double UP_NORMAL_MIN_Z = 0.95;
constexpr double MODEL_TOP_TOLERANCE = 0.05;  // cm

std::vector<host::Ptr<host::BRepBody>> bodies_of(const host::Ptr<host::ObjectCollection>& models) {
  std::vector<host::Ptr<host::BRepBody>> bodies;
  if (!models) return bodies;
  for (size_t i = 0; i < models->count(); ++i) {
    const auto model = models->item(i);
    if (!model) continue;
    if (auto occ = host::cast<host::Occurrence>(model)) {
      for (const auto& b : occ->bRepBodies()) bodies.push_back(b);
    } else if (auto comp = host::cast<host::Component>(model)) {
      for (const auto& b : comp->bRepBodies()) bodies.push_back(b);
    } else if (model->objectType().find("BRepBody") != std::string::npos) {
      if (auto body = host::cast<host::BRepBody>(model)) bodies.push_back(body);
    }
  }
  return bodies;
}

double setup_z(host::Point3D p, const std::optional<host::Matrix3D>& pt_transform) {
  if (pt_transform) p.transformBy(*pt_transform);
  return p.z;
}

// The setup's Z axis in model space: the inverse of the model-to-setup rotation applied to +Z.
host::Vector3D setup_z_in_model(const std::optional<host::Matrix3D>& vec_transform) {
  host::Vector3D z{0, 0, 1};
  if (!vec_transform) return z;
  host::Matrix3D back = vec_transform->copy();
  if (back.invert()) z.transformBy(back);
  return z;
}

bool is_candidate_floor(const host::Ptr<host::BRepFace>& face, const host::Ptr<host::BRepBody>& body, double model_top,
                        const host::Vector3D& z_dir, const std::optional<host::Matrix3D>& vec_transform,
                        const std::optional<host::Matrix3D>& pt_transform) {
  const auto geometry = face->geometry();
  if (!geometry || geometry->surfaceType() != host::SurfaceTypes::PlaneSurfaceType) return false;
  const host::Point3D on_face = face->pointOnFace();
  host::Vector3D normal;
  evaluated(require(face->evaluator(), "surface evaluator")->getNormalAtPoint(on_face, normal), "the face's normal");
  if (vec_transform) normal.transformBy(*vec_transform);
  if (!(normal.z > UP_NORMAL_MIN_Z)) return false;
  if (std::abs(setup_z(on_face, pt_transform) - model_top) < MODEL_TOP_TOLERANCE) return false;
  if (is_hole_bottom(face, vec_transform)) return false;
  // A floor under solid material (the lower wall of a tunnel or a side pocket) is no pocket a vertical tool
  // can reach.
  return pockets::_pocket_floor_is_reachable(face, z_dir, body);
}

}  // namespace

std::vector<host::Ptr<host::BRepFace>> _pocket_get_floor_faces_for_apocket(
    const host::Ptr<host::Setup>& setup, const std::optional<host::Matrix3D>& vec_transform,
    const std::optional<host::Matrix3D>& pt_transform) {
  const auto bodies = bodies_of(setup->models());

  // All eight corners: on a tilted setup the highest point of the box is seldom its min or max corner.
  double model_top = kNoHeight;
  for (const auto& body : bodies) {
    const auto box = body->boundingBox();
    if (!box) throw host::HostError("a body without a bounding box");
    model_top = std::max(model_top, box_max_z(box, pt_transform.value_or(host::Matrix3D())));
  }
  const host::Vector3D z_dir = setup_z_in_model(vec_transform);

  std::vector<host::Ptr<host::BRepFace>> floors;
  for (const auto& body : bodies) {
    for (const auto& face : body->faces()) {
      if (!face) continue;
      try {
        if (is_candidate_floor(face, body, model_top, z_dir, vec_transform, pt_transform)) floors.push_back(face);
      } catch (const std::exception&) {
        // A face the host cannot measure is no candidate; the others still are.
      }
    }
  }
  return floors;
}

// The special-pocket builder chooses as the run's agents do: through the shared length and room tests, noting what
// it cannot make in the run's list.
ApocketToolCheck special_pocket_tool_check(MachiningCore& core, const host::Ptr<host::Setup>& setup,
                                           const host::Matrix3D& pt_transform) {
  ApocketToolCheck check;
  const double stock_top = stock_top_of(setup, pt_transform);
  check.reaches = [stock_top](const host::Ptr<host::Tool>& tool, double top_z, double lowest_z, double stock_cm) {
    return tool_reaches(tool_lengths(tool), CutDemand{stock_top, std::min(top_z, stock_top), lowest_z, stock_cm,
                                                      std::nullopt, std::nullopt});
  };
  check.fits = [pt_transform](const host::Ptr<host::Tool>& tool, const std::vector<host::Ptr<host::BRepFace>>& faces,
                              double stock_cm) {
    const ToolLengths lengths = tool_lengths(tool);
    for (const auto& face : faces)
      if (!tool_fits(lengths, CutDemand{0, 0, 0, stock_cm, face_room(face, pt_transform), std::nullopt})) return false;
    return !faces.empty() || lengths.diameter > 0;
  };
  check.left_unmachined = [&core](const std::string& operation, const std::string& feature, const std::string& reason) {
    note_unmachined(core, {operation, feature, reason});
  };
  return check;
}

bool _run_apocket_agent(MachiningCore& core, const host::Ptr<host::Setup>& setup,
                        const host::Ptr<host::CAM>& cam_product, const host::Matrix3D& vec_transform,
                        const host::Matrix3D& pt_transform, bool force,
                        const std::vector<ApocketToolChoice>& tool_overrides) {
  if (core.APOCKET_ALREADY_RAN && !force) return false;
  const auto survey = std::dynamic_pointer_cast<ApocketSurvey>(core.apocket_survey);
  const auto builder = std::dynamic_pointer_cast<ApocketBuilder>(core.apocket_builder);
  if (!core.APOCKET_AVAILABLE || !survey || !builder) return false;
  // The rough agent's call comes first and already builds with the user's tools; a second survey and build
  // would give the same pockets a second set of operations.
  if (core.APOCKET_BUILT_THIS_RUN) return false;

  try {
    core.load_apocket_claims()->clear_registry();
    auto floors = _pocket_get_floor_faces_for_apocket(setup, vec_transform, pt_transform);
    const FaceRegistry& islands = core.island_claims().get_global_registry();
    if (!floors.empty() && islands.count() > 0) {
      std::vector<host::Ptr<host::BRepFace>> unclaimed;
      for (const auto& floor : floors)
        if (!islands.is_used(floor->entityToken())) unclaimed.push_back(floor);
      floors = std::move(unclaimed);
    }
    if (floors.empty()) {
      core.APOCKET_ALREADY_RAN = true;
      return false;
    }
    if (survey->survey_apockets(setup, floors, vec_transform, pt_transform).empty()) {
      core.APOCKET_ALREADY_RAN = true;
      return false;
    }
    // Counted as built from here on: a builder that fails part-way may have created operations already.
    core.APOCKET_BUILT_THIS_RUN = true;
    builder->run_apocket_operations(setup, cam_product, vec_transform, pt_transform,
                                    {core.ACTIVE_TOOL_LIB_PATH, core.ACTIVE_MATERIAL_DATA, tool_overrides,
                                     core.ACTIVE_SETTINGS, special_pocket_tool_check(core, setup, pt_transform)});
    core.APOCKET_ALREADY_RAN = true;
    return true;
  } catch (const std::exception&) {
    core.APOCKET_ALREADY_RAN = true;
    return false;
  }
}

}  // namespace kelvane::core
