// What the finish agents would do, as the preview lists it: their tools, the island floors with a default
// tool, the island groups with the gap around them and a tool that fits it, and the profile tool.
#include "core/finish/finish.h"
#include "core/preview/preview.h"
#include "host/api/loader.h"
#include "core/rough/rough.h"

namespace kelvane::core::preview {

namespace {

constexpr double NO_GAP = 99999.0;
constexpr double FLOOR_TOOL_MAX_MM = 10.0;
constexpr double PROFILE_MIN_RADIUS_MM = 0.1;
constexpr double PROFILE_FIT = 1.05;

// The largest diameter passing `fits`, or absent.
template <class Fits>
std::optional<double> largest(const std::vector<double>& diameters, Fits fits) {
  std::optional<double> best;
  for (double d : diameters)
    if (fits(d) && (!best || d > *best)) best = d;
  return best;
}

std::optional<double> smallest(const std::vector<double>& diameters) {
  std::optional<double> best;
  for (double d : diameters)
    if (!best || d < *best) best = d;
  return best;
}

}  // namespace

void finish_section(ScanFrame& frame, PreviewData& result) {
  const auto finish_tools = finish::_finish_get_all_flat_endmills(frame.toolLib);
  std::vector<double> diameters;
  FinishPreview preview;
  for (const auto& tool : finish_tools) {
    diameters.push_back(finish::_finish_get_tool_diameter_mm(tool));
    preview.tools.push_back(display_name_mm(diameters.back()));
  }
  sort_display_names(preview.tools);

  // Floors: the roughing preview's island floors, or a fresh scan when it has none.
  auto add_floor = [&](std::optional<double> z_mm, const std::string& token) {
    preview.floor.entity_tokens.push_back(token);
    preview.floor.z_groups.push_back({z_mm, token});
  };
  if (result.rough && !result.rough->island_floors.empty()) {
    for (const auto& floor : result.rough->island_floors)
      if (!floor.entity_token.empty()) add_floor(floor.z_mm, floor.entity_token);
  } else {
    for (const auto& floor : rough::_rough_scan_island_floors(frame.models, frame.zAxis, frame.pt_transform,
                                                                frame.vec_transform)) {
      const std::string token = token_of(floor.face);
      if (!token.empty()) add_floor(mm_1(floor.z_level), token);
    }
  }
  if (!diameters.empty()) {
    auto d = largest(diameters, [](double mm) { return mm <= FLOOR_TOOL_MAX_MM; });
    preview.floor.default_tool = display_name_mm(d ? *d : *smallest(diameters));
  }

  // Island groups are optional: a failing island scan leaves the groups found so far.
  try {
    const auto islands =
        finish::_island_scan_islands(frame.models, frame.zAxis, frame.pt_transform, frame.vec_transform);
    for (const auto& [key, group] : islands.groups) {
      FinishIslandGroup entry;
      entry.height_mm = std::get<0>(key);
      entry.gap_mm = group.gap < NO_GAP ? mm_1(group.gap) : NO_GAP;
      for (const auto& face : group.all_faces) {
        const std::string token = token_of(face);
        if (!token.empty()) entry.all_face_tokens.push_back(token);
      }
      if (!entry.all_face_tokens.empty()) entry.entity_tokens.push_back(entry.all_face_tokens.front());
      if (!diameters.empty() && *entry.gap_mm < NO_GAP) {
        const double gap = *entry.gap_mm;
        if (auto d = largest(diameters, [gap](double mm) { return mm < gap; })) entry.default_tool = display_name_mm(*d);
      }
      preview.island_groups.push_back(std::move(entry));
    }
  } catch (const host::Interrupt&) {
    throw;
  } catch (...) {
    // As above: the island groups listed so far stay, and the profile row below still follows.
  }

  const double radius = finish::_finish_scan_silhouette_min_r(frame.models);
  if (!diameters.empty()) {
    std::optional<double> d;
    if (radius > PROFILE_MIN_RADIUS_MM)
      d = largest(diameters, [radius](double mm) { return mm / 2.0 <= radius * PROFILE_FIT; });
    preview.profile.default_tool = display_name_mm(d ? *d : *smallest(diameters));
  }
  result.finish = std::move(preview);
}

}  // namespace kelvane::core::preview
