// The tool chosen per feature group in custom mode: the visible rows' drop-downs read against the last
// preview scan. Every entry made for a row carries the row's `index`, so a reader that matches by position
// finds the row's group even when rows before it chose nothing.
#include "core/run_inputs_json.h"
#include "ui/command_deck_module.h"
#include "ui/main_dialog_layout.h"

namespace command_deck {

namespace {

using json = nlohmann::ordered_json;

const json& empty_list() {
  static const json list = json::array();
  return list;
}
const json& empty_map() {
  static const json map = json::object();
  return map;
}

// A section of the preview: absent ones read as empty; one of another kind is a fault of the preview.
const json& member(const json& parent, const char* key, bool list) {
  if (!parent.is_object()) return list ? empty_list() : empty_map();
  auto it = parent.find(key);
  if (it == parent.end() || it->is_null()) return list ? empty_list() : empty_map();
  if (list ? !it->is_array() : !it->is_object())
    throw host::HostError(std::string("preview entry '") + key + "' is not a " + (list ? "list" : "map"));
  return *it;
}

const json& element(const json& list, size_t i) {
  if (i >= list.size()) return empty_map();
  if (!list[i].is_object()) throw host::HostError("a preview group is not a map");
  return list[i];
}

json value_or(const json& group, const char* key, json fallback) {
  auto it = group.find(key);
  return it == group.end() ? fallback : *it;
}

json name_or_null(const std::optional<std::string>& name) { return name ? json(*name) : json(nullptr); }

}  // namespace

json CommandDeckModule::collect_tool_overrides() const {
  const json preview = _preview_data ? core::json_io::to_json(*_preview_data) : empty_map();
  auto present = [&](const std::string& id) { return _command_inputs.find(id) != _command_inputs.end(); };
  // A drop-down that is present, visible and has a selection: its selected name.
  auto chosen = [&](const std::string& id) -> std::optional<std::string> {
    auto input = drop_down(id);
    if (!input || !input->isVisible()) return std::nullopt;
    return selected_name(id);
  };

  json result = json::object();
  result["pocket"] = json::array();
  result["through"] = json::array();
  result["bore"] = json::array();
  result["apocket"] = json::array();

  json combined = json::array();
  for (const auto& g : member(preview, "pocket_groups", true)) combined.push_back(g);
  for (const auto& g : member(preview, "open_pocket_groups", true)) combined.push_back(g);

  for (int i = 0; i < MAX_POCKETS; ++i) {
    const std::string rough = row_id("pocket", "rough", i);
    if (!present(rough)) continue;
    auto rough_input = drop_down(rough);
    if (!rough_input || !rough_input->isVisible()) continue;
    const json& group = element(combined, static_cast<size_t>(i));
    json entry = json::object();
    entry["rough"] = name_or_null(selected_name(rough));
    entry["floor"] = name_or_null(selected_name(row_id("pocket", "floor", i)));
    entry["wall"] = name_or_null(selected_name(row_id("pocket", "wall", i)));
    entry["z_mm"] = value_or(group, "z_mm", nullptr);
    entry["is_closed"] = value_or(group, "is_closed", true);
    entry["index"] = i;
    result["pocket"].push_back(std::move(entry));
  }

  for (int i = 0; i < MAX_THROUGH; ++i) {
    const std::string rough = row_id("through", "rough", i);
    auto rough_input = drop_down(rough);
    if (!present(rough) || !rough_input || !rough_input->isVisible()) continue;
    json entry = json::object();
    entry["rough"] = name_or_null(selected_name(rough));
    entry["wall"] = name_or_null(selected_name(row_id("through", "wall", i)));
    entry["index"] = i;
    result["through"].push_back(std::move(entry));
  }

  const json& apockets = member(preview, "apocket_groups", true);
  for (int i = 0; i < MAX_APOCKET; ++i) {
    const std::string rough = row_id("apocket", "rough", i);
    auto rough_input = drop_down(rough);
    if (!present(rough) || !rough_input || !rough_input->isVisible()) continue;
    const json& group = element(apockets, static_cast<size_t>(i));
    json entry = json::object();
    entry["rough"] = name_or_null(selected_name(rough));
    entry["wall"] = name_or_null(selected_name(row_id("apocket", "wall", i)));
    entry["floor"] = name_or_null(selected_name(row_id("apocket", "floor", i)));
    entry["z_mm"] = value_or(group, "z_mm", 0);
    entry["index"] = i;
    result["apocket"].push_back(std::move(entry));
  }

  // Rows of one group list: an entry only for a visible row with a chosen tool, at most one per row.
  auto group_rows = [&](const json& list, const char* prefix, auto fill) {
    json out = json::array();
    for (size_t i = 0; i < list.size() && i < static_cast<size_t>(MAX_GROUP_ROWS); ++i) {
      auto tool = chosen(row_id(prefix, "tool", static_cast<int>(i)));
      if (!tool) continue;
      json entry = json::object();
      fill(entry, element(list, i));
      entry["tool"] = *tool;
      entry["index"] = static_cast<int>(i);
      out.push_back(std::move(entry));
    }
    return out;
  };
  auto copy_z = [](json& entry, const json& group) { entry["z_mm"] = value_or(group, "z_mm", 0); };

  const json& rough_preview = member(preview, "rough", false);
  const json& over_island = member(preview, "over_island_groups", true);
  json rough = json::object();
  rough["profile_tool"] = name_or_null(chosen("rough_profile_tool"));
  rough["island_tools"] = group_rows(member(rough_preview, "island_floors", true), "rough_island", copy_z);
  rough["open_pocket_tools"] = json::array();
  // An open pocket's roughing tool is the one its pocket row shows, visible or not.
  for (size_t i = 0; i < combined.size(); ++i) {
    const json& group = element(combined, i);
    const json closed = value_or(group, "is_closed", true);
    if (!closed.is_boolean() || closed.get<bool>()) continue;
    const std::string id = row_id("pocket", "rough", static_cast<int>(i));
    if (!present(id)) continue;
    auto tool = selected_name(id);
    if (!tool) continue;
    json entry = json::object();
    entry["z_mm"] = value_or(group, "z_mm", 0);
    entry["tool"] = *tool;
    entry["index"] = static_cast<int>(i);
    rough["open_pocket_tools"].push_back(std::move(entry));
  }
  rough["over_island_tools"] = group_rows(over_island, "rough_over", copy_z);
  result["rough"] = std::move(rough);

  const json& finish_preview = member(preview, "finish", false);
  json finish = json::object();
  finish["floor_tools"] =
      group_rows(member(member(finish_preview, "floor", false), "z_groups", true), "finish_floor", copy_z);
  finish["island_tools"] =
      group_rows(member(finish_preview, "island_groups", true), "finish_island", [](json& entry, const json& group) {
        entry["height_mm"] = value_or(group, "height_mm", 0);
        entry["gap_mm"] = value_or(group, "gap_mm", 99999);
      });
  finish["profile_tool"] = name_or_null(chosen("finish_profile_tool"));
  finish["over_island_tools"] = group_rows(over_island, "finish_over", copy_z);
  result["finish"] = std::move(finish);

  const json& preview_3d = member(preview, "3d", false);
  if (preview_3d.empty()) return result;
  json ovr = json::object();
  ovr["rough_tool"] = name_or_null(chosen("3d_rough_tool"));
  for (const char* kind : {"blend", "scallop", "contour", "parallel"}) {
    const std::string groups = std::string(kind) + "_groups";
    const std::string prefix = std::string("3d_") + kind;
    json out = json::array();
    const json& list = member(preview_3d, groups.c_str(), true);
    for (size_t i = 0; i < list.size() && i < static_cast<size_t>(MAX_GROUP_ROWS); ++i) {
      auto tool = chosen(row_id(prefix.c_str(), "tool", static_cast<int>(i)));
      if (!tool) continue;
      element(list, i);
      json entry = json::object();
      entry["index"] = static_cast<int>(i);
      entry["tool"] = *tool;
      out.push_back(std::move(entry));
    }
    ovr[std::string(kind) + "_tools"] = std::move(out);
  }
  result["3d"] = std::move(ovr);
  return result;
}

}  // namespace command_deck
