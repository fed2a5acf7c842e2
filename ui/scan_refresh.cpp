// The scan button: the preview scan of the setup with the chosen library, kept as the dialog's preview data,
// and the dialog refreshed from it (operation list, diameter and thread lists, every group row's title and
// tools). A failure of the refresh is written into the first pocket row's title.
#include <array>
#include <utility>

#include "common/number_text.h"
#include "ui/dialog_inputs.h"
#include "ui/main_dialog_layout.h"

namespace kelvane::command_deck {

namespace {

constexpr std::array<std::pair<const char*, const char*>, 10> OP_DISPLAY_NAMES{{
    {"roughing", "Roughing"},
    {"finishing", "Finishing"},
    {"pocket", "Pocket"},
    {"through_pocket", "Through Pocket"},
    {"bore", "Bore Milling"},
    {"drilling", "Drilling"},
    {"predrill", "Pre-Drill"},
    {"tapping", "Tapping"},
    {"threadmill", "Thread Milling"},
    {"chamfer_hole", "Chamfer Hole"},
}};

std::string op_label(const std::string& key) {
  for (const auto& [k, label] : OP_DISPLAY_NAMES)
    if (key == k) return label;
  return key;
}

void refill_range(const CommandDeckModule& deck, const char* id, const std::vector<std::string>& texts) {
  auto dropDown = registered_as<host::DropDownCommandInput>(deck, id);
  if (!dropDown) return;
  auto items = dropDown->listItems();
  items->clear();
  items->add("None", true, "");
  for (const auto& text : texts) items->add(text, false, "");
}

void show_scan_failure(const CommandDeckModule& deck, const std::string& text) {
  auto title = registered(deck, "pocket_title_0");
  if (!title) return;
  set_text(deck, "pocket_title_0", text);
  title->isVisible(true);
}

}  // namespace

void CommandDeckModule::scan_and_refresh(const host::Ptr<host::BoolValueCommandInput>& button) {
  button->value(false);
  std::string library_path;
  if (auto library = registered_as<host::DropDownCommandInput>(*this, "toolLibrary"))
    if (auto item = library->selectedItem()) {
      auto it = _tool_lib_paths.find(item->name());
      if (it != _tool_lib_paths.end()) library_path = it->second;
    }
  if (!CORE_AVAILABLE_ || !core_logic) return;

  try {
    _preview_data = core_logic->scan_for_preview(library_path);
    keep_picks_of_unchanged_apocket_rows();
    const core::PreviewData& preview = *_preview_data;
    if (preview.error) {
      show_scan_failure(*this, "Error: " + *preview.error);
      return;
    }

    auto hide_rows = [&](const char* prefix, std::initializer_list<const char*> parts, int rows) {
      for (int i = 0; i < rows; ++i)
        for (const char* part : parts) set_visible(*this, row_id(prefix, part, i), false);
    };
    hide_rows("pocket", {"title", "rough", "floor", "wall", "show"}, MAX_POCKETS);
    hide_rows("bore", {"title", "rough", "finish"}, MAX_GROUP_ROWS);
    hide_rows("through", {"title", "rough", "wall", "show"}, MAX_THROUGH);
    hide_rows("apocket", {"title", "rough", "wall", "floor", "show"}, MAX_APOCKET);

    if (preview.hole_diameters_mm && !preview.hole_diameters_mm->empty()) {
      std::vector<std::string> texts;
      for (double mm : *preview.hole_diameters_mm) texts.push_back(kelvane::fixed_text(mm, 1) + "mm");
      for (const char* id : {"bore_min", "bore_max", "drill_min", "drill_max", "predrill_min", "predrill_max"})
        refill_range(*this, id, texts);
    }
    if (preview.thread_designations && !preview.thread_designations->empty())
      for (const char* id : {"tap_min", "tap_max", "threadmill_min", "threadmill_max"})
        refill_range(*this, id, *preview.thread_designations);

    auto ops = registered_as<host::DropDownCommandInput>(*this, "operationsDropdown");
    if (ops && !preview.available_ops.empty()) {
      auto items = ops->listItems();
      items->clear();
      for (const auto& key : preview.available_ops) items->add(op_label(key), false, "");
      ops->isVisible(true);
    }

    fill_pocket_rows();
    fill_through_rows();
    if (preview.apocket_groups)
      for (size_t i = 0; i < preview.apocket_groups->size() && i < static_cast<size_t>(MAX_APOCKET); ++i)
        refill_apocket_row(static_cast<int>(i));
    fill_rough_rows();
    fill_finish_rows();
    fill_3d_rows();
  } catch (const std::exception& e) {
    show_scan_failure(*this, std::string("Scan Error: ") + e.what());
  }
}

}  // namespace kelvane::command_deck
