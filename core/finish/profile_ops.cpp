// "Profile Finish": one 2D contour around the silhouette of the setup's models, with a mill no larger than the
// outline's tightest corner allows.
#include <cmath>
#include <limits>

#include "core/core_module.h"
#include "core/finish/finish.h"
#include "core/shared/face_heights.h"
#include "core/shared/op_build.h"
#include "core/shared/setup_context.h"
#include "core/shared/tool_fit.h"
#include "core/shared/tool_library.h"
#include "core/shared/unmachined.h"
#include "core/shared/walk.h"

namespace kelvane::core::finish {

namespace {

constexpr double kPartShare = 0.2;     // largest tool: this share of the part's smaller side
constexpr double kCornerFloor = 0.1;   // mm: corners this small or smaller do not limit the tool
constexpr double kCornerSlack = 1.05;  // the tool radius may exceed the corner radius by this factor

// The largest mill within the part limit whose radius fits the corners; else the smallest mill. Ties go to the
// first in library order.
host::Ptr<host::Tool> profile_tool_rule(const std::vector<host::Ptr<host::Tool>>& all_tools, double min_r,
                                        double part_min_dim_mm) {
  const double limit_part = part_min_dim_mm * kPartShare;
  host::Ptr<host::Tool> best, smallest;
  double best_d = 0.0, smallest_d = 0.0;
  for (const auto& tool : all_tools) {
    const double d = _finish_get_tool_diameter_mm(tool);
    if (!smallest || d < smallest_d) {
      smallest = tool;
      smallest_d = d;
    }
    if (d > limit_part) continue;
    if (min_r > kCornerFloor && d / 2.0 > min_r * kCornerSlack) continue;
    if (!best || d > best_d) {
      best = tool;
      best_d = d;
    }
  }
  return best ? best : smallest;
}

}  // namespace

host::Ptr<host::Tool> _finish_choose_profile_tool(const std::vector<host::Ptr<host::Tool>>& tools, double min_r,
                                                  double part_min_dim_mm) {
  return profile_tool_rule(tools, min_r, part_min_dim_mm);
}

double _finish_scan_silhouette_min_r(const host::Ptr<host::ObjectCollection>& models) {
  host::Ptr<host::BRepLoop> largest_loop;
  double max_diagonal_sq = -1.0;
  // The design's own frame: the widest flat outline, looked at from above or below.
  for (const auto& body : _finish_get_all_bodies(models)) {
    for (const auto& face : body->faces()) {
      if (surface_type(face) != host::SurfaceTypes::PlaneSurfaceType) continue;
      if (std::abs(normal_at_point_on_face(face).z) < 0.9) continue;
      for (const auto& loop : face->loops()) {
        if (!loop->isOuter()) continue;
        auto box = loop->boundingBox();
        if (!box) throw host::HostError("a loop without a bounding box");
        const double dx = box->maxPoint().x - box->minPoint().x, dy = box->maxPoint().y - box->minPoint().y;
        if (dx * dx + dy * dy > max_diagonal_sq) {
          max_diagonal_sq = dx * dx + dy * dy;
          largest_loop = loop;
        }
      }
    }
  }
  if (!largest_loop) return 0.0;
  double min_r = 99999.0;
  bool found_arc = false;
  for (const auto& co : largest_loop->coEdges()) {
    auto radius = curve_radius(edge_of(co)->geometry());
    if (!radius) continue;
    const double r = *radius * 10.0;
    if (r < min_r) {
      min_r = r;
      found_arc = true;
    }
  }
  return found_arc ? min_r : 0.0;
}

namespace {

CutDemand profile_cut(const host::Ptr<host::Setup>& setup) {
  const host::Matrix3D pt_transform = model_to_setup_transform(setup);
  const double stock_top = stock_top_of(setup, pt_transform);
  return {stock_top, stock_top,    models_bottom(_finish_get_all_bodies(setup->models()), pt_transform),
          0.0,       std::nullopt, std::nullopt};
}

}  // namespace

std::vector<host::Ptr<host::Tool>> _finish_profile_reaching(const host::Ptr<host::Setup>& setup,
                                                            const std::vector<host::Ptr<host::Tool>>& tools) {
  return tools_reaching(tools, profile_cut(setup));
}

BuildResult _finish_build_profile_op(MachiningCore& core, const host::Ptr<host::Setup>& setup, double min_r,
                                     double part_min_dim_mm, const std::optional<std::string>& custom_tool) {
  BuildResult result;
  const auto all_tools = _finish_get_all_flat_endmills(open_run_library(core));
  if (all_tools.empty()) return result;
  host::Ptr<host::Tool> tool;
  // The user's choice is taken whatever its size.
  if (custom_tool && !custom_tool->empty()) tool = _find_tool_by_display_name(all_tools, *custom_tool);
  if (!tool) {
    // Around the outside from the stock top down to the models' bottom.
    const CutDemand cut = profile_cut(setup);
    const auto reaching = tools_reaching(all_tools, cut);
    if (!reaching.empty()) tool = _finish_choose_profile_tool(reaching, min_r, part_min_dim_mm);
    if (!tool) {
      note_unmachined(core, {"Profile Finish", "the part's outline", no_tool_reason(all_tools, cut, "flat end mill")});
      return result;
    }
  }
  const std::string tool_name = display_name_of(_finish_get_tool_diameter_mm(tool));

  auto input = new_input(setup, "contour2d", tool, "Profile Finish");
  auto params = require(input->parameters(), "parameters");
  auto contours = params->itemByName("contours");
  if (!contours) throw host::HostError("the operation has no parameter 'contours'");
  auto value = host::cast<host::CadContours2dParameterValue>(contours->value());
  if (!value) throw host::HostError("parameter 'contours' holds no curve selections");
  // Added to what the strategy already holds: nothing is cleared.
  auto selections = require(value->getCurveSelections(), "curve selections");
  auto silhouette = require(selections->createNewSilhouetteSelection(), "silhouette selection");
  silhouette->setIsSetupModelSelected(true);
  silhouette->setLoopType(host::LoopTypes::OnlyOutsideLoops);
  silhouette->setSideType(host::SideTypes::StartOutsideSideType);
  value->applyCurveSelections(selections);

  set_expression(params, "compensationType", "'wear'");
  set_expression(params, "cornerMode", "'sharp'");
  set_expression(params, "tolerance", "0.01 mm");
  set_expression(params, "doMultipleDepths", "true");
  set_expression(params, "maximumStepdown", "1.5 * tool_diameter");
  set_expression(params, "useEvenStepdowns", "true");
  if (!add_milling_op(core, setup, input, tool)) return result;
  result.created = true;
  result.tool_name = tool_name;
  return result;
}

}  // namespace kelvane::core::finish
