// Operations of the blind pockets: per depth group a 2D adaptive roughing (closed pockets), a 2D pocket floor
// finish and a 2D contour wall finish, with the user's tools where the dialog chose them.
#include <algorithm>
#include <cmath>
#include <exception>
#include <tuple>

#include <nlohmann/json.hpp>

#include "common/number_text.h"
#include "common/rounding.h"
#include "core/core_module.h"
#include "core/pockets/pockets.h"
#include "core/shared/feeds_speeds.h"
#include "core/shared/hole_floor.h"
#include "core/shared/island_scan.h"
#include "core/shared/op_build.h"
#include "core/shared/room.h"
#include "core/shared/setup_context.h"
#include "core/shared/tool_fit.h"
#include "core/shared/tool_library.h"
#include "core/shared/tool_read.h"
#include "core/shared/unmachined.h"
#include "core/shared/walk.h"

namespace kelvane::core::pockets {

namespace {

struct DepthGroup {
  double z = 0;          // floor height, cm, 4 decimals
  double depth_val = 0;  // depth, mm, 2 decimals
  bool is_closed = false;
  // The floors are a hole's flat bottom or step: the hole operations clear them, so they get no rough.
  bool hole_floor = false;
  // The floors are the island agents': only the pocket's outer walls are finished here.
  bool walls_only = false;
  // The dialog row whose group holds these floors; floors of different rows are never one group, so each row's
  // tools reach its own pockets.
  const PocketToolChoice* row = nullptr;
  std::vector<host::Ptr<host::BRepFace>> faces;
};

struct Tools {
  host::Ptr<host::Tool> rough, floor, wall;
};
// Which of the tools the user chose: those stand as chosen.
struct Chosen {
  bool rough = false, floor = false, wall = false;
};

enum class Selection { Pockets, Contours };

// One row of the operation table: what differs between the five operations.
struct OpSpec {
  const char* strategy;
  const char* name;
  host::Ptr<host::Tool> Tools::*tool;
  bool Chosen::*chosen;
  double radial_stock;  // cm the operation leaves on the walls
  Selection selection;
  std::optional<host::LoopTypes> stock_contours;
  std::vector<std::pair<const char*, std::string>> params;        // after the heights, in order
  std::optional<host::LoopTypes> selection_loops = std::nullopt;  // face contours in place of pocket selections
};

// The first dialog row whose group holds the floor; null when no row names it.
const PocketToolChoice* row_of(const std::vector<PocketToolChoice>& pocket_overrides,
                               const host::Ptr<host::BRepFace>& floor) {
  if (!floor) return nullptr;
  const std::string token = floor->entityToken();
  for (const auto& el : pocket_overrides)
    if (std::find(el.entity_tokens.begin(), el.entity_tokens.end(), token) != el.entity_tokens.end()) return &el;
  return nullptr;
}

// Appends the candidates' depth groups to `groups`.
void group_by_depth(const std::vector<PocketCandidate>& candidates, const host::Matrix3D& vec_transform,
                    bool walls_only, const std::vector<PocketToolChoice>& pocket_overrides,
                    std::vector<DepthGroup>& groups) {
  for (const auto& c : candidates) {
    const double z = kelvane::round_half_even(c.z_level, 4);
    const double depth_val = kelvane::round_half_even(c.depth * 10, 2);
    const bool hole_floor = c.is_closed && c.face && is_hole_bottom(c.face, vec_transform);
    const PocketToolChoice* row = row_of(pocket_overrides, c.face);
    auto it = std::find_if(groups.begin(), groups.end(), [&](const DepthGroup& g) {
      return g.z == z && g.depth_val == depth_val && g.is_closed == c.is_closed && g.hole_floor == hole_floor &&
             g.walls_only == walls_only && g.row == row;
    });
    if (it == groups.end())
      it = groups.insert(groups.end(), DepthGroup{z, depth_val, c.is_closed, hole_floor, walls_only, row, {}});
    it->faces.push_back(c.face);
  }
}

// The `pocket` section of the dialog's tool choices; empty in automatic mode.
std::vector<PocketToolChoice> pocket_overrides(const MachiningCore& core) {
  return core.ACTIVE_TOOL_OVERRIDES ? core.ACTIVE_TOOL_OVERRIDES->pocket : std::vector<PocketToolChoice>{};
}

// A row that names no floors (not made by the dialog) is matched by its height and closedness.
const PocketToolChoice* find_pocket_override(const std::vector<PocketToolChoice>& pocket_overrides, double z_mm,
                                             bool is_closed) {
  for (const auto& el : pocket_overrides) {
    if (!el.z_mm || !el.entity_tokens.empty()) continue;
    if (std::abs(*el.z_mm - z_mm) < 0.5 && el.is_closed == is_closed) return &el;
  }
  return nullptr;
}

void select_faces(const host::Ptr<host::CAMParameters>& params, const char* name,
                  const std::vector<host::Ptr<host::BRepFace>>& faces, std::optional<host::LoopTypes> loop_type) {
  host::Ptr<host::CadContours2dParameterValue> value;
  auto chains = cleared_selections(params, name, value);
  if (!chains) return;
  for (const auto& face : faces) {
    if (loop_type) {
      auto sel = require(chains->createNewFaceContourSelection(), "face contour selection");
      sel->setInputGeometry({face});
      sel->setLoopType(*loop_type);
      sel->setSideType(host::SideTypes::AlwaysInsideSideType);
    } else {
      require(chains->createNewPocketSelection(), "pocket selection")->setInputGeometry({face});
    }
  }
  value->applyCurveSelections(chains);
}

// What a group's operations ask of their tools: from the top of the walls (`depth_mm` above the floor at `z`, cm)
// down to the floor.
CutDemand group_cut(double stock_top, double z, double depth_mm) {
  return {stock_top, z + depth_mm / 10.0, z, 0.0, std::nullopt, std::nullopt};
}

// "floor B1.F12 at Z -10.0 mm": a floor as the run's closing message names it.
std::string floor_text(const host::Ptr<host::BRepFace>& face, double z_cm) {
  return "floor " + face->entityToken() + " at Z " + kelvane::fixed_text(z_cm * 10.0, 1) + " mm";
}

std::string floor_wall_stock_text() { return kelvane::real_text(POCKET_FLOOR_WALL_STOCK * 10.0) + " mm"; }

OpSpec closed_wall_spec() {
  return {"contour2d",
          "Closed Pocket Wall Finish",
          &Tools::wall,
          &Chosen::wall,
          0.0,
          Selection::Contours,
          host::LoopTypes::OnlyOutsideLoops,
          {{"tolerance", "0.01 mm"},
           {"cornerMode", "'sharp'"},
           {"doMultipleDepths", "true"},
           {"maximumStepdown", "tool_diameter*1.5"}}};
}

// A closed pocket around islands: the wall finish alone, along the outer loop of the floor only, so that the
// islands' walls are not cut a second time.
std::vector<OpSpec> island_pocket_specs(bool finish) {
  if (!finish) return {};
  OpSpec wall = closed_wall_spec();
  wall.selection_loops = host::LoopTypes::OnlyOutsideLoops;
  return {wall};
}

std::vector<OpSpec> closed_specs(const MachiningCore& core, bool rough, bool finish) {
  std::vector<OpSpec> specs;
  if (rough) {
    const CuttingModePreset& preset = core.active_cutting_preset();
    specs.push_back({"adaptive2d",
                     "Closed Pocket Rough",
                     &Tools::rough,
                     &Chosen::rough,
                     0.02,
                     Selection::Pockets,
                     host::LoopTypes::OnlyOutsideLoops,
                     {{"optimalLoad", "tool_diameter * " + kelvane::real_text(preset.optimal_load)},
                      {"bothWays", "true"},
                      {"doMultipleDepths", "true"},
                      {"maximumStepdown", "tool_diameter * " + kelvane::real_text(preset.stepdown)},
                      {"stockToLeave", "0.2 mm"}}});
  }
  if (finish) {
    specs.push_back({"pocket2d",
                     "Closed Pocket Floor Finish",
                     &Tools::floor,
                     &Chosen::floor,
                     POCKET_FLOOR_WALL_STOCK,
                     Selection::Pockets,
                     host::LoopTypes::AllLoops,
                     {{"tolerance", "0.01 mm"},
                      {"minimumCuttingRadius", "tool_diameter * 0.1"},
                      {"maximumStepover", "tool_diameter*0.7"},
                      {"useStockToLeave", "true"},
                      {"stockToLeave", floor_wall_stock_text()},
                      {"verticalStockToLeave", "0 mm"},
                      {"rampType", "'plunge'"}}});
    specs.push_back(closed_wall_spec());
  }
  return specs;
}

std::vector<OpSpec> open_specs(bool finish) {
  if (!finish) return {};
  return {{"pocket2d",
           "Open Pocket Floor Finish",
           &Tools::floor,
           &Chosen::floor,
           POCKET_FLOOR_WALL_STOCK,
           Selection::Pockets,
           std::nullopt,
           {{"tolerance", "0.01 mm"},
            {"maximumStepover", "tool_diameter* 0.7"},
            {"bothWays", "true"},
            {"useStockToLeave", "true"},
            {"stockToLeave", floor_wall_stock_text()},
            {"verticalStockToLeave", "0 mm"},
            {"rampType", "'plunge'"}}},
          {"contour2d",
           "Open Pocket Wall Finish",
           &Tools::wall,
           &Chosen::wall,
           0.0,
           Selection::Contours,
           std::nullopt,
           {{"tolerance", "0.01 mm"},
            {"cornerMode", "'sharp'"},
            {"doMultipleDepths", "true"},
            {"maximumStepdown", "tool_diameter*1.5"}}}};
}

void build_one(MachiningCore& core, const host::Ptr<host::Setup>& setup, const OpSpec& spec,
               const host::Ptr<host::Tool>& tool, const PocketPlanGroup& group,
               const std::vector<host::Ptr<host::BRepFace>>& faces, int& ops_count) {
  auto operations = require(setup->operations(), "operations");
  auto op_input = require(operations->createInput(spec.strategy), "operation input");
  op_input->setTool(tool);
  op_input->setDisplayName(spec.name);
  auto params = require(op_input->parameters(), "parameters");
  select_faces(params, spec.selection == Selection::Pockets ? "pockets" : "contours", faces, spec.selection_loops);
  if (spec.stock_contours) {
    set_expression(params, "useStockContours", "true");
    select_faces(params, "stockContours", faces, spec.stock_contours);
  }
  const std::string depth_text = kelvane::real_text(group.depth_mm / 10.0) + " cm";
  set_expression(params, "bottomHeight_mode", "'from contour'");
  set_expression(params, "bottomHeight_offset", "0 mm");
  set_expression(params, "topHeight_mode", "'from contour'");
  set_expression(params, "topHeight_offset", depth_text);
  for (const auto& [name, text] : spec.params) set_expression(params, name, text);
  _apply_feeds_and_speeds(core, op_input, tool, "Milling");
  auto op = operations->add(op_input);
  if (op) _apply_heights(core, op->parameters());
  ++ops_count;
}

// The narrowest passage (cm) between a floor's islands and the loops around them: the outer loop's width does
// not see an island that leaves only a narrow ring. Inner loops whose faces go down are holes the tool passes
// over.
double island_passage(const host::Ptr<host::BRepFace>& floor, double floor_z, const host::Matrix3D& pt_transform) {
  double passage = 99999.0;
  for (const auto& loop : floor->loops()) {
    if (loop->isOuter()) continue;
    bool rises = false;
    for (const auto& co : loop->coEdges())
      for (const auto& f : edge_of(co)->faces())
        if (f && f->entityToken() != floor->entityToken() && _pocket_get_face_max_z(f, pt_transform) > floor_z + 0.001)
          rises = true;
    if (rises) passage = std::min(passage, island_gap_on_floor(loop, floor));
  }
  return passage;
}

// The room a floor's operation has: a face contour of the floor's outer loop holds its whole outline, a pocket
// selection the floor less the islands standing on it.
std::optional<double> room_of(const OpSpec& spec, const host::Ptr<host::BRepFace>& floor,
                              const host::Matrix3D& pt_transform) {
  if (spec.selection_loops != host::LoopTypes::OnlyOutsideLoops) return face_room(floor, pt_transform);
  for (const auto& loop : floor->loops())
    if (loop->isOuter()) return loop_room(loop, pt_transform);
  return std::nullopt;
}

// The user's choices come from the whole `library`; the rule picks among `all_tools`.
Tools choose_tools(const std::vector<host::Ptr<host::Tool>>& library,
                   const std::vector<host::Ptr<host::Tool>>& all_tools, const std::vector<PocketToolChoice>& overrides,
                   const DepthGroup& group, const host::Matrix3D& pt_transform, Chosen& chosen) {
  double group_min_r = 99999.0, group_min_width = 99999.0;
  for (const auto& face : group.faces) {
    const PocketGeometry g = _pocket_analyze_geometry(face);
    if (g.min_r < group_min_r) group_min_r = g.min_r;
    group_min_width = std::min({group_min_width, g.min_width, island_passage(face, group.z, pt_transform)});
  }
  Tools tools;
  const double z_mm = kelvane::round_half_even(group.z * 10.0, 1);
  if (const PocketToolChoice* el = group.row ? group.row : find_pocket_override(overrides, z_mm, group.is_closed)) {
    for (auto [key, slot, mark] : {std::tuple{&PocketToolChoice::rough, &Tools::rough, &Chosen::rough},
                                   {&PocketToolChoice::floor, &Tools::floor, &Chosen::floor},
                                   {&PocketToolChoice::wall, &Tools::wall, &Chosen::wall}}) {
      const std::string name = (el->*key).value_or(std::string());
      if (!name.empty()) tools.*slot = _find_tool_by_display_name(library, name);
      chosen.*mark = tools.*slot != nullptr;
    }
  }
  if (!tools.rough) tools.rough = _pocket_select_best_tool(all_tools, group_min_r, group_min_width, "roughing");
  if (!tools.floor) tools.floor = _pocket_select_best_tool(all_tools, group_min_r, group_min_width, "finish_floor");
  if (!tools.wall) tools.wall = _pocket_select_best_tool(all_tools, group_min_r, group_min_width, "finish_wall");

  std::vector<double> dias;
  for (const auto& t : all_tools) dias.push_back(_pocket_get_tool_diameter(t));
  const host::Ptr<host::Tool> smallest = all_tools[*smallest_index(dias)];
  if (!tools.rough) tools.rough = tools.wall ? tools.wall : smallest;
  // A floor finish with a mill that cannot pass between the walls would give no toolpath.
  if (!tools.floor) tools.floor = _pocket_select_floor_fallback(all_tools, group_min_width);
  if (!tools.floor) tools.floor = tools.wall ? tools.wall : smallest;
  if (!tools.wall) tools.wall = smallest;
  return tools;
}

}  // namespace

std::vector<PocketPlanGroup> _pocket_plan_groups(const std::vector<host::Ptr<host::Tool>>& all_tools,
                                                 const std::vector<PocketToolChoice>& overrides,
                                                 const std::vector<PocketCandidate>& candidates,
                                                 const host::Matrix3D& pt_transform,
                                                 const std::vector<PocketCandidate>& walls_only,
                                                 std::optional<double> stock_top) {
  std::vector<DepthGroup> groups;
  group_by_depth(candidates, vector_transform_of(pt_transform), false, overrides, groups);
  group_by_depth(walls_only, vector_transform_of(pt_transform), true, overrides, groups);
  std::stable_sort(groups.begin(), groups.end(), [](const DepthGroup& a, const DepthGroup& b) { return a.z > b.z; });
  std::vector<PocketPlanGroup> plan;
  for (const auto& group : groups) {
    // The rule picks among the tools long enough for the group; with none, the operations are not made.
    std::vector<host::Ptr<host::Tool>> pool;
    if (stock_top) pool = tools_reaching(all_tools, group_cut(*stock_top, group.z, group.depth_val));
    if (pool.empty()) pool = all_tools;
    Chosen chosen;
    const Tools tools = choose_tools(all_tools, pool, overrides, group, pt_transform, chosen);
    PocketPlanGroup planned{group.faces,
                            group.z,
                            group.depth_val,
                            group.is_closed,
                            group.is_closed && !group.hole_floor && !group.walls_only,
                            group.walls_only,
                            tools.rough,
                            tools.floor,
                            tools.wall};
    planned.rough_chosen = chosen.rough;
    planned.floor_chosen = chosen.floor;
    planned.wall_chosen = chosen.wall;
    plan.push_back(planned);
  }
  return plan;
}

int _pocket_build_ops(MachiningCore& core, const host::Ptr<host::Setup>& setup,
                      const std::vector<PocketCandidate>& candidates, const host::Ptr<host::UserInterface>& ui,
                      const std::string& phase, const std::vector<PocketCandidate>& walls_only) {
  int ops_count = 0;
  try {
    const auto all_tools = _pocket_get_all_flat_endmills(open_run_library(core));
    if (all_tools.empty()) {
      if (ui) ui->messageBox("No Flat End Mills found in library!");
      return 0;
    }
    const std::vector<PocketToolChoice> overrides = pocket_overrides(core);
    const host::Matrix3D pt_transform = model_to_setup_transform(setup);
    const bool rough = phase == "all" || phase == "rough";
    const bool finish = phase == "all" || phase == "finish";
    const double stock_top = stock_top_of(setup, pt_transform);
    for (const auto& group :
         _pocket_plan_groups(all_tools, overrides, candidates, pt_transform, walls_only, stock_top)) {
      const Tools tools{group.rough, group.floor, group.wall};
      const Chosen chosen{group.rough_chosen, group.floor_chosen, group.wall_chosen};
      const auto specs = group.walls_only  ? island_pocket_specs(finish)
                         : group.is_closed ? closed_specs(core, rough && group.roughed, finish)
                                           : open_specs(finish);
      if (specs.empty()) continue;
      CutDemand cut = group_cut(stock_top, group.z, group.depth_mm);
      // Tools too short for the group's depth are no candidates of any of its operations.
      const auto reaching = tools_reaching(all_tools, cut);
      if (reaching.empty()) {
        for (const auto& spec : specs)
          for (const auto& face : group.faces)
            note_unmachined(core,
                            {spec.name, floor_text(face, group.z), no_tool_reason(all_tools, cut, "flat end mill")});
        continue;
      }
      for (const auto& spec : specs) {
        cut.radial_stock = spec.radial_stock;
        if (chosen.*spec.chosen) {
          build_one(core, setup, spec, tools.*spec.tool, group, group.faces, ops_count);
          continue;
        }
        // Floors no candidate fits get no such operation; the others share the tool that fits the narrowest.
        std::vector<host::Ptr<host::BRepFace>> faces;
        std::optional<double> room;
        for (const auto& face : group.faces) {
          CutDemand own = cut;
          own.room = room_of(spec, face, pt_transform);
          if (!fitting_tool(tools.*spec.tool, reaching, own)) {
            note_unmachined(core,
                            {spec.name, floor_text(face, group.z), no_tool_reason(reaching, own, "flat end mill")});
            continue;
          }
          faces.push_back(face);
          if (own.room) room = std::min(room.value_or(*own.room), *own.room);
        }
        if (faces.empty()) continue;
        cut.room = room;
        build_one(core, setup, spec, fitting_tool(tools.*spec.tool, reaching, cut), group, faces, ops_count);
        cut.room.reset();
      }
    }
    return ops_count;
  } catch (const std::exception& e) {
    if (ui) ui->messageBox(std::string("Build Error: ") + e.what());
    return 0;
  }
}

}  // namespace kelvane::core::pockets
