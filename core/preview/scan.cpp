// The frame of the preview scan: the setup it looks at, the tool list, the order of the sections with their
// guards, and the operation families offered.
#include <algorithm>
#include <exception>

#include "common/number_text.h"
#include "common/rounding.h"
#include "common/strict_number.h"
#include "core/core_module.h"
#include "core/pockets/pockets.h"
#include "core/preview/preview.h"
#include "core/rough/rough.h"
#include "core/shared/setup_context.h"
#include "core/shared/tool_library.h"

namespace kelvane::core::preview {

std::string display_name_mm(double diameter_mm) { return "D" + kelvane::fixed_text(diameter_mm, 1) + "mm"; }

std::string name_or_na(const host::Ptr<host::Tool>& tool, double diameter_cm) {
  return tool ? display_name_mm(diameter_cm * 10.0) : "N/A";
}

double display_name_number(const std::string& name) {
  if (name.size() < 3) return 0.0;
  auto value = kelvane::parse_decimal(name.substr(1, name.size() - 3)).value;
  return value ? *value : 0.0;
}

void sort_display_names(std::vector<std::string>& names) {
  std::vector<std::string> unique;
  for (const auto& name : names)
    if (std::find(unique.begin(), unique.end(), name) == unique.end()) unique.push_back(name);
  std::stable_sort(unique.begin(), unique.end(), [](const std::string& a, const std::string& b) {
    return display_name_number(a) < display_name_number(b);
  });
  names = std::move(unique);
}

double mm_1(double cm) { return kelvane::round_half_even(cm * 10.0, 1); }

std::string token_of(const host::Ptr<host::BRepFace>& face) { return face ? face->entityToken() : std::string(); }

namespace {

std::string message_of(const std::exception& e) { return e.what(); }

PreviewData fatal(std::string message) {
  PreviewData data;
  data.error = std::move(message);
  return data;
}

// Runs one section; its failure is recorded under its error key and the scan goes on.
template <class Section>
void guarded(Section&& section, std::optional<std::string>& error_key) {
  try {
    section();
  } catch (const std::exception& e) {
    error_key = message_of(e);
  } catch (const host::Interrupt&) {
    throw;
  } catch (...) {
    // Anything thrown that is not a std::exception (the interrupt is rethrown above) names the section's failure
    // without a message.
    error_key = "unknown error";
  }
}

host::Ptr<host::Setup> chosen_setup(const host::Ptr<host::CAM>& cam) {
  if (auto active = active_setup(cam)) return active;
  auto setups = cam->setups();
  if (setups && setups->count() > 0) return setups->item(0);
  return nullptr;
}

PreviewData scan_steps(MachiningCore& core) {
  auto app = host::Application::get();
  auto document = app ? app->activeDocument() : nullptr;
  if (!document) return fatal("No active document");
  auto products = document->products();
  auto cam = products ? host::cast<host::CAM>(products->itemByProductType("CAMProductType")) : nullptr;
  if (!cam) return fatal("No CAM product - switch to CAM workspace");
  auto setup = chosen_setup(cam);
  if (!setup) return fatal("No setup found");
  auto models = setup->models();
  if (!models || models->count() == 0) return fatal("No models in setup - add models to setup first");

  host::Point3D origin;
  host::Vector3D x_axis, y_axis, z_axis;
  setup->workCoordinateSystem().getAsCoordinateSystem(origin, x_axis, y_axis, z_axis);
  const host::Matrix3D pt_transform = model_to_setup_transform(setup);
  auto design = host::cast<host::Design>(products->itemByProductType("DesignProductType"));
  ScanFrame frame{core,
                  setup,
                  models,
                  z_axis,
                  pt_transform,
                  vector_transform_of(pt_transform),
                  design ? design->rootComponent() : nullptr,
                  open_tool_library(core._get_tool_library_url()),
                  {},
                  {},
                  {},
                  {}};
  if (frame.toolLib) frame.all_tools = pockets::_pocket_get_all_flat_endmills(frame.toolLib);
  if (frame.all_tools.empty()) return fatal("No flat endmills found in library");

  PreviewData result;
  for (const auto& tool : frame.all_tools)
    result.available_tools.push_back(display_name_mm(pockets::_pocket_get_tool_diameter(tool) * 10.0));
  sort_display_names(result.available_tools);

  // The island floors first: the pocket agent leaves them to the island roughing when that runs, so the pocket
  // groups list them apart.
  island_floor_check(frame, result);
  guarded([&] { pocket_section(frame, result); }, result.pocket_error);
  guarded([&] { through_section(frame, result); }, result.through_error);
  guarded([&] { bore_section(frame, result); }, result.bore_error);
  HoleSummary holes;
  try {
    holes = hole_section(frame, result);
  } catch (const std::exception& e) {
    result.hole_scan_error = message_of(e) + "\n" + host::format_trace();
  } catch (const host::Interrupt&) {
    throw;
  } catch (...) {
    // Anything thrown that is not a std::exception (the interrupt is rethrown above) is the hole section's error,
    // shown with its trace.
    result.hole_scan_error = "unknown error\n" + host::format_trace();
  }

  result.has_pockets =
      !result.pocket_groups.empty() || !result.open_pocket_groups.empty() || !result.through_groups.empty();

  // The families offered: a part with holes and neither pockets nor islands is a hole-only part.
  auto& ops = result.available_ops;
  if (result.has_pockets || result.has_islands.value_or(false) || !result.has_holes) {
    ops.push_back("roughing");
    ops.push_back("finishing");
  }
  if (!result.pocket_groups.empty() || !result.open_pocket_groups.empty()) ops.push_back("pocket");
  if (!result.through_groups.empty()) ops.push_back("through_pocket");
  if (result.has_holes) {
    if (!result.bore_groups.empty() || frame.boreable) ops.push_back("bore");
    ops.push_back("drilling");
    ops.push_back("predrill");
    if (holes.tapped_found) {
      ops.push_back("tapping");
      ops.push_back("threadmill");
      result.thread_designations = sort_thread_designations(holes.designations);
    }
    ops.push_back("chamfer_hole");
  }

  guarded([&] { rough_section(frame, result); }, result.rough_error);
  guarded([&] { finish_section(frame, result); }, result.finish_error);
  guarded([&] { apocket_section(frame, result); }, result.apocket_error);
  try {
    section_3d(frame, result);
  } catch (const host::Interrupt&) {
    throw;
  } catch (...) {
    // The 3D preview is optional: without it the 2.5D preview stands.
  }
  return result;
}

}  // namespace

void island_floor_check(ScanFrame& frame, PreviewData& result) {
  try {
    auto floors = rough::_rough_scan_island_floors(frame.models, frame.zAxis, frame.pt_transform, frame.vec_transform);
    result.has_islands = !floors.empty();
    for (const auto& floor : floors)
      if (floor.face) {
        auto token = floor.face->entityToken();
        if (!token.empty()) frame.island_floor_tokens.insert(token);
      }
  } catch (const host::Interrupt&) {
    throw;
  } catch (...) {
    // A floor scan that fails (a HostError from a face; the interrupt is rethrown above) finds no islands: the
    // preview goes on without the island rows.
    result.has_islands = false;
  }
}

void add_unique(std::vector<std::string>& list, const std::string& entry) {
  if (std::find(list.begin(), list.end(), entry) == list.end()) list.push_back(entry);
}

PreviewData scan_for_preview(MachiningCore& core, const std::optional<std::string>& tool_library_path) {
  if (tool_library_path && !tool_library_path->empty()) core.ACTIVE_TOOL_LIB_PATH = *tool_library_path;
  try {
    return scan_steps(core);
  } catch (const std::exception& e) {
    return fatal("Scan exception: " + message_of(e));
  } catch (const host::Interrupt&) {
    throw;
  } catch (...) {
    // Anything thrown that is not a std::exception (the interrupt is rethrown above) is the scan's fatal result,
    // without a message.
    return fatal("Scan exception: unknown error");
  }
}

}  // namespace kelvane::core::preview

namespace kelvane::core {
PreviewData MachiningCore::scan_for_preview(const std::optional<std::string>& tool_library_path) {
  return preview::scan_for_preview(*this, tool_library_path);
}
}  // namespace kelvane::core
