#include <functional>
#include <unordered_set>

#include "common/number_text.h"
#include "surface3d/freeform_mill/mill_module.h"

namespace kelvane::freeform {

namespace {

std::string product_id_or_size(const ToolPtr& tool) {
  try {
    if (auto param = tool->parameters()->itemByName("tool_productId")) {
      if (auto text = host::cast<host::StringParameterValue>(param->value())) return text->value();
    }
  } catch (...) {
    // A product id that cannot be read: the tool is named by its diameter.
  }
  return "D" + kelvane::fixed_text(FreeformMillModule::_get_tool_diameter(tool), 1);
}

std::vector<Tool3d> tool_entries(const Tools& tools) {
  std::vector<Tool3d> out;
  for (const auto& tool : tools)
    out.push_back({product_id_or_size(tool), FreeformMillModule::_get_tool_diameter(tool)});
  return out;
}

// The finishing strategies record what they would machine instead of machining it, for one scan.
class PlanScope {
 public:
  explicit PlanScope(FreeformMillModule& mill) : mill_(mill) { mill_.CALL_PLAN.emplace(); }
  ~PlanScope() { mill_.CALL_PLAN.reset(); }
  PlanScope(const PlanScope&) = delete;
  PlanScope& operator=(const PlanScope&) = delete;

 private:
  FreeformMillModule& mill_;
};

}  // namespace

// The preview runs the finish-only run's own strategies in plan mode, in its order and with its claims, so a
// row is a group that run machines, with the tool it takes, and nothing the run skips is listed.
Preview3d FreeformMillModule::scan_for_preview_3d(const std::optional<std::string>& tool_library_path,
                                                  const std::optional<std::set<std::string>>& survey_blacklist) {
  Preview3d record;
  CallScope scope(*this, tool_library_path);
  std::optional<CamContext> cam_context;
  ModelsPtr models;
  Tools balls, flats;
  try {
    cam_context = _get_cam_context(host::Application::get());
    if (!cam_context) return record;
    claims->clear_global_registry();
    models = cam_context->setup->models();
    use_context(*cam_context);
    use_setup_blacklist(models, cam_context->z_axis, survey_blacklist);
    balls = _get_ball_end_mills(cam_context->cam);
    flats = _get_flat_end_mills(cam_context->cam);
    record.rough_tools = tool_entries(flats);
    record.finish_tools = tool_entries(balls);
  } catch (...) {
    // A CAM product, library or setup the host cannot read (a HostError) ends the scan: the record keeps what was
    // listed, possibly nothing.
    return record;
  }
  const auto& setup = cam_context->setup;
  const auto& cam = cam_context->cam;
  const host::Vector3D z_axis = cam_context->z_axis;

  std::vector<std::string> token_list;
  std::unordered_set<std::string> token_set;
  {
    PlanScope plan(*this);
    // Each strategy catches its own failures: the groups it planned before one stay listed.
    const std::pair<std::vector<SurfaceGroup3d>*, std::function<void()>> strategies[] = {
        {&record.blend_groups, [&] { run_blend(setup, models, z_axis, balls, cam); }},
        {&record.scallop_groups, [&] { run_scallop(setup, models, z_axis, balls, cam); }},
        {&record.contour_groups, [&] { run_contour(setup, models, z_axis, balls, cam); }},
        {&record.parallel_groups, [&] { run_parallel(setup, models, z_axis, balls, cam); }}};
    for (const auto& [groups, strategy] : strategies) {
      const size_t from = CALL_PLAN->size();
      strategy();
      for (size_t i = from; i < CALL_PLAN->size(); ++i) {
        const PlannedGroup& planned = (*CALL_PLAN)[i];
        try {
          SurfaceGroup3d group{{}, "Auto", 0, planned.type};
          for (const auto& face : planned.faces) {
            if (!face) continue;
            const std::string token = face->entityToken();
            group.entity_tokens.push_back(token);
            if (token_set.insert(token).second) token_list.push_back(token);
          }
          if (planned.tool) group.suggested_tool = "D" + kelvane::fixed_text(_get_tool_diameter(planned.tool), 1);
          group.face_count = static_cast<int>(group.entity_tokens.size());
          groups->push_back(std::move(group));
        } catch (...) {
          // A face whose token cannot be read drops its group's row; the other rows still show.
        }
      }
    }
  }
  record.all_3d_tokens = std::move(token_list);

  try {
    // The roughing's own choice, as the rough-only run makes it when no tool is named.
    const FinishScan scan = _scan_finish_tools(models, z_axis, balls);
    if (auto tool = rough_tool_for(scan.finish_tool_diameters, flats))
      record.suggested_rough_tool = "D" + kelvane::fixed_text(_get_tool_diameter(tool), 1);
  } catch (...) {
    // Without the roughing's choice the dialog preselects no rough tool; the rows above still show.
  }
  return record;
}

}  // namespace kelvane::freeform
