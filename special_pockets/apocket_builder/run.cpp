#include <algorithm>
#include <cmath>
#include <limits>

#include "common/number_text.h"
#include "common/strict_number.h"
#include "special_pockets/apocket_builder/builder_module.h"

namespace kelvane::apocket {

ApocketBuilderModule::ApocketBuilderModule(host::ModuleInfo info) : ApocketBuilder(std::move(info)) {
  CURRENT_DIR = moduleInfo().dir;
  auto& loader = host::loader();
  if (!CURRENT_DIR.empty() && !loader.hasPath(CURRENT_DIR)) loader.insertPath(0, CURRENT_DIR);
  // The survey fills the instance loaded as a member of `pocketing`; only that one holds its records. No guard:
  // without a registry this module fails to load.
  registry = loader.loadedAs<ApocketClaims>("pocketing.apocket_claims");
  if (!registry) registry = loader.loadAs<ApocketClaims>("apocket_claims");
}

PocketData ApocketBuilderModule::pocket_data_of(const ApocketRecord& record, std::vector<FacePtr> boundary_faces) {
  PocketData data;
  data.floor_face = record.floor_face;
  if (record.floor_faces && !record.floor_faces->empty()) {
    data.floor_faces = *record.floor_faces;
  } else if (record.floor_face) {
    data.floor_faces = {record.floor_face};
  }
  data.floor_z = record.floor_z.value_or(0);
  data.pocket_top_z = record.pocket_top_z.value_or(0);
  data.cr_top_z = record.cr_top_z.value_or(0);
  data.all_faces = record.all_faces;
  data.cr_faces = record.cr_faces;
  data.walls = record.walls;
  data.boundary_faces = std::move(boundary_faces);
  data.is_open = record.is_open;
  return data;
}

ApocketBuilderModule::PocketPlan ApocketBuilderModule::plan_pocket(
    const ApocketRecord& record, const std::vector<ToolPtr>& all_tools, const core::ApocketToolChoice* override_item,
    const std::function<ToolPtr(const std::string&)>& find_tool_by_name, const ApocketToolCheck* check,
    int pocket_idx) const {
  std::vector<FacePtr> boundary_faces;
  for (const auto& face : record.all_faces)
    if (!_is_vertical_face_wcs(face)) boundary_faces.push_back(face);
  PocketPlan plan{pocket_data_of(record, std::move(boundary_faces)), nullptr, nullptr, nullptr};
  const PocketData& data = plan.data;
  // A merged record is finished over all its floors: the tool must fit the tightest of them.
  double floor_min_r = 0.0, floor_min_width = 10.0;
  for (size_t f = 0; f < data.floor_faces.size(); ++f) {
    const double r = _analyze_face_min_r(data.floor_faces[f]);
    const double width = _analyze_face_min_width(data.floor_faces[f]);
    floor_min_r = f == 0 ? r : std::min(floor_min_r, r);
    floor_min_width = f == 0 ? width : std::min(floor_min_width, width);
  }
  double wall_min_r = 99999.0;
  for (const auto& wall : record.walls) {
    try {
      const double w_min_r = _analyze_face_min_r(wall);
      if (w_min_r > 0.001 && w_min_r < wall_min_r) wall_min_r = w_min_r;
    } catch (...) {
      // A wall whose corners cannot be measured is passed over: the other walls, else the floor, give the radius.
    }
  }
  if (wall_min_r > 9999 && record.floor_face) wall_min_r = _analyze_face_min_r(record.floor_face);
  if (wall_min_r > 9999) wall_min_r = 0.0;

  using Slot = std::optional<std::string> core::ApocketToolChoice::*;
  const std::string feature = "special pocket at Z " + kelvane::fixed_text(data.floor_z * 10.0, 1) + " mm";
  // What each operation cuts, as it sets its heights: from where to where, leaving what on the walls.
  struct Cut {
    double top, lowest, radial_stock;
    const std::vector<FacePtr>* fit_faces;  // the floors the tool must fit; null: any width
  };
  auto choose = [&](Slot key, double min_r, const char* op_type, const char* operation, const Cut& cut) {
    const std::string name = override_item ? (override_item->*key).value_or(std::string()) : std::string();
    ToolPtr tool = name.empty() ? nullptr : find_tool_by_name(name);
    if (tool) return tool;
    std::vector<ToolPtr> reaching;
    for (const auto& t : all_tools)
      if (!check || !check->reaches || check->reaches(t, cut.top, cut.lowest, cut.radial_stock)) reaching.push_back(t);
    auto fits = [&](const ToolPtr& t) {
      return !check || !cut.fit_faces || !check->fits || check->fits(t, *cut.fit_faces, cut.radial_stock);
    };
    if (!reaching.empty()) tool = _select_best_tool(reaching, min_r, floor_min_width, op_type);
    if (tool && !fits(tool)) {
      ToolPtr best;
      for (const auto& t : reaching)
        if (fits(t) && (!best || _get_tool_diameter(t) > _get_tool_diameter(best))) best = t;
      tool = best;
    }
    if (!tool && check && check->left_unmachined)
      check->left_unmachined(std::string(operation) + " #" + std::to_string(pocket_idx), feature,
                             reaching.empty() ? "no flat end mill is long enough for its depth below the stock top"
                                              : "no flat end mill fits its floor");
    return tool;
  };
  // The rough clears from the stock top to 0.3 mm above the floor, 0.3 mm off the walls; the wall finish the band
  // above the corner faces; the floor finish from 2 mm above the floor, 0.1 mm off the walls. Each must fit its
  // floors, the rough's adaptive clearing as much as the 2D finishes.
  plan.rough = choose(&core::ApocketToolChoice::rough, 0.0, "roughing", "A.Pocket Rough",
                      {std::numeric_limits<double>::infinity(), data.floor_z - 0.03, 0.03, &data.floor_faces});
  plan.wall = data.pocket_top_z > data.cr_top_z
                  ? choose(&core::ApocketToolChoice::wall, wall_min_r, "finish_wall", "A.Pocket Wall",
                           {data.pocket_top_z, data.cr_top_z, 0.0, &data.floor_faces})
                  : nullptr;
  plan.floor = choose(&core::ApocketToolChoice::floor, floor_min_r, "finish_floor", "A.Pocket Floor",
                      {data.floor_z + 0.2, data.floor_z, 0.01, &data.floor_faces});
  return plan;
}

std::vector<ApocketTools> ApocketBuilderModule::choose_tools(const host::Matrix3D& vec_transform,
                                                             const host::Matrix3D& pt_transform,
                                                             const std::optional<std::string>& tool_library_path,
                                                             const ApocketToolCheck& tool_check) {
  // The measures and the library of this question only: the module's state is the last build's again after it.
  const auto saved_lib = ACTIVE_LIB_PATH;
  const auto saved_vec = VEC_TRANSFORM;
  const auto saved_pt = PT_TRANSFORM;
  struct Restore {
    ApocketBuilderModule& m;
    std::optional<std::string> lib;
    std::optional<host::Matrix3D> vec, pt;
    ~Restore() {
      m.ACTIVE_LIB_PATH = lib;
      m.VEC_TRANSFORM = vec;
      m.PT_TRANSFORM = pt;
    }
  } restore{*this, saved_lib, saved_vec, saved_pt};
  VEC_TRANSFORM = vec_transform;
  PT_TRANSFORM = pt_transform;
  ACTIVE_LIB_PATH = tool_library_path && !tool_library_path->empty() ? "toollibraryroot://Local/" + *tool_library_path
                                                                     : std::string(DEFAULT_LIB_PATH);
  if (!registry) throw host::HostError("special-pocket registry not loaded");
  std::vector<ApocketTools> out;
  const auto all_tools = _get_all_flat_endmills();
  auto name_of = [](const ToolPtr& tool) -> std::optional<std::string> {
    if (!tool) return std::nullopt;
    return "D" + kelvane::fixed_text(_get_tool_diameter(tool) * 10.0, 1) + "mm";
  };
  for (const auto& record : registry->get_apocket_data()) {
    if (!record || record->all_faces.empty() || all_tools.empty()) {
      out.push_back({});
      continue;
    }
    const PocketPlan plan = plan_pocket(
        *record, all_tools, nullptr, [](const std::string&) { return ToolPtr(); }, &tool_check);
    out.push_back({name_of(plan.rough), name_of(plan.wall), name_of(plan.floor)});
  }
  return out;
}

int ApocketBuilderModule::run_apocket_operations(const host::Ptr<host::Setup>& setup,
                                                 const host::Ptr<host::CAM>& /*cam*/,
                                                 const host::Matrix3D& vec_transform,
                                                 const host::Matrix3D& pt_transform,
                                                 const ApocketBuildOptions& options) {
  VEC_TRANSFORM = vec_transform;
  PT_TRANSFORM = pt_transform;
  const auto& path = options.tool_library_path;
  // The host resolves the path inside the local library folder and refuses one that leaves it.
  ACTIVE_LIB_PATH = path && !path->empty() ? "toollibraryroot://Local/" + *path : std::string(DEFAULT_LIB_PATH);
  ACTIVE_MATERIAL_DATA = options.material_data;
  ACTIVE_SETTINGS = _settings_for_call(options);

  if (!registry) throw host::HostError("special-pocket registry not loaded");
  const auto records = registry->get_apocket_data();
  if (records.empty()) return 0;
  const auto all_tools = _get_all_flat_endmills();
  if (all_tools.empty()) return 0;

  auto find_tool_by_name = [&](const std::string& tool_name) -> ToolPtr {
    try {
      if (tool_name.empty() || tool_name == "N/A" || tool_name.size() < 3) return nullptr;
      const auto reading = kelvane::parse_decimal(tool_name.substr(1, tool_name.size() - 3));
      if (!reading.value || !std::isfinite(*reading.value)) return nullptr;
      for (const auto& tool : all_tools)
        if (std::abs(_get_tool_diameter(tool) * 10.0 - *reading.value) < 0.1) return tool;
    } catch (...) {
      // A name or a tool that cannot be read designates no tool: the rules choose this operation's tool instead.
    }
    return nullptr;
  };
  auto get_override = [&](double pocket_z_mm) -> const core::ApocketToolChoice* {
    for (const auto& item : options.tool_overrides)
      if (std::abs(item.z_mm - pocket_z_mm) < 0.5) return &item;
    return nullptr;
  };
  int count = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    try {
      const auto& record = records[i];
      if (!record || record->all_faces.empty()) continue;
      const double floor_z_mm = record->floor_z.value_or(0) * 10.0;
      const int pocket_idx = static_cast<int>(i) + 1;
      const PocketPlan plan =
          plan_pocket(*record, all_tools, get_override(floor_z_mm), find_tool_by_name, &options.tool_check, pocket_idx);
      if (plan.rough && _create_rough_op(setup, plan.data, plan.rough, pocket_idx)) ++count;
      if (plan.wall && _create_finish_wall_op(setup, plan.data, plan.wall, pocket_idx)) ++count;
      if (plan.floor && _create_finish_floor_op(setup, plan.data, plan.floor, pocket_idx)) ++count;
    } catch (...) {
      // One pocket's failure ends that pocket alone; what it created stays counted.
    }
  }
  return count;
}

}  // namespace kelvane::apocket

KELVANE_MODULE(kelvane::apocket::ApocketBuilderModule)
