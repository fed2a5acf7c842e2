// The main dialog in custom mode against a machining_core stand-in whose preview scan returns what the test
// hands it, with the user's moves (mode, scan, ticks, show buttons) made through the simulated host.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>

#include "dialog_fixture.h"
#include "host/sim/ui/ui_command.h"
#include "tests/support/part_builder.h"

namespace deck_test {

using Names = std::vector<std::string>;

// Puts the main dialog in front of a core whose scan result the test decides. ScanDeck makes a
// part active, installs PreviewCore with sample_preview in next, and opens the dialog, which does
// not scan yet. A test may edit core->next first; custom_scan then switches to custom mode and
// presses the scan button, and the deck receives a copy of next. Later edits to next therefore
// count only from the following scan. The remaining helpers press, tick and read inputs by id.
class PreviewCore : public kelvane::core::MachiningCoreApi {
 public:
  PreviewCore() : kelvane::core::MachiningCoreApi(host::ModuleInfo{"machining_core", "", ""}) {}
  bool available_3d() const override { return false; }
  bool apocket_available() const override { return false; }
  host::Ptr<host::Module> freeform_mill() const override { return nullptr; }
  std::optional<std::string> active_tool_lib_path() const override { return std::nullopt; }
  host::Ptr<host::URL> _get_tool_library_url() const override { return nullptr; }
  host::Ptr<host::Tool> _find_tool_by_display_name(const std::vector<host::Ptr<host::Tool>>&,
                                                   const std::string&) const override {
    return nullptr;
  }
  void run(const kelvane::core::RunRequest& request) override { runs.push_back(request); }
  kelvane::core::PreviewData scan_for_preview(const std::optional<std::string>& path) override {
    scans.push_back(path.value_or("<none>"));
    if (fail) throw std::runtime_error("the scan blew up");
    return next;
  }
  void set_progress_hook(kelvane::core::ProgressHook) override {}
  kelvane::core::ProgressHook get_progress_hook() const override { return {}; }

  kelvane::core::PreviewData next;
  bool fail = false;
  std::vector<std::string> scans;
  std::vector<kelvane::core::RunRequest> runs;
};

// The three tool names go in the order rough, floor, wall. For an open pocket the rough name is
// ignored, since its rough tool comes from the rough section of the preview.
inline kelvane::core::PocketGroup pocket(double z, bool closed, std::string rough, std::string floor, std::string wall,
                                         std::vector<std::string> tokens = {}) {
  kelvane::core::PocketGroup g;
  g.z_mm = z;
  g.is_closed = closed;
  if (closed) g.rough_tool = std::move(rough);
  g.finish_floor = std::move(floor);
  g.finish_wall = std::move(wall);
  g.entity_tokens = std::move(tokens);
  // Counted from the group's own vector, because tokens has just been moved from and its size can
  // no longer be relied on.
  g.count = static_cast<int>(g.entity_tokens.size());
  return g;
}

// The face count is given separately and need not match the tokens: group_3d(7, "D6.0", {"s1"})
// has one token but titles its row with 7 faces.
inline kelvane::core::SurfaceGroup3d group_3d(int faces, std::string suggestion, std::vector<std::string> tokens = {}) {
  return kelvane::core::SurfaceGroup3d{std::move(tokens), std::move(suggestion), faces, std::nullopt};
}

// A preview with a few groups of every family; tokens are made up unless a test puts real ones in.
inline kelvane::core::PreviewData sample_preview() {
  kelvane::core::PreviewData p;
  p.available_tools = {"D3.0mm", "D6.0mm", "D10.0mm", "D16.0mm"};
  p.available_ops = {"roughing", "finishing",  "pocket",       "through_pocket", "bore",     "drilling", "predrill",
                     "tapping",  "threadmill", "chamfer_hole", "A.Pocket",       "3D Rough", "3D Finish"};
  // Closed groups take the first pocket rows and open groups follow, so these two fill rows 0 and
  // 1 and the single open pocket below fills row 2.
  p.pocket_groups = {pocket(-10, true, "D10.0mm", "D6.0mm", "D3.0mm", {"c1"}),
                     pocket(-6, true, "N/A", "D6.0mm", "D6.0mm", {"c2"})};
  p.open_pocket_groups = {pocket(-8, false, "", "D10.0mm", "D16.0mm", {"o1"})};
  p.through_groups = {kelvane::core::ThroughGroup{"D16.0mm", "D6.0mm", {"e1", "e2"}, 1}};
  p.bore_groups = {kelvane::core::BoreGroup{20.0, "D10.0mm", "D6.0mm", {"b1"}, 1},
                   kelvane::core::BoreGroup{12.0, "D6.0mm", "D6.0mm", {"b2"}, 1}};
  p.has_pockets = p.has_holes = true;
  // Shown in the diameter lists with one decimal and a unit: 10 becomes 10.0mm.
  p.hole_diameters_mm = std::vector<double>{6.8, 10, 12.5};
  p.thread_designations = std::vector<std::string>{"M6x1.0", "M8x1.25"};
  kelvane::core::RoughPreview rough;
  rough.tools = {"D6.0mm", "D10.0mm", "D16.0mm"};
  // The fallback for rows without a tool of their own. Floor f2 below names none, so its row
  // preselects D10.0mm, while f1 keeps its D6.0mm.
  rough.default_profile_tool = rough.default_island_tool = "D10.0mm";
  rough.island_floors = {{-10.0, "f1", "D6.0mm"}, {-20.0, "f2"}};
  // Has the same token, o1, as the open pocket group above. Its D16.0mm is what the rough list of
  // pocket row 2 preselects.
  rough.open_pockets = {{-8.0, 0.0, "o1", "D16.0mm"}};
  p.rough = rough;
  p.over_island_groups = std::vector<kelvane::core::OverIslandGroup>{{-5.0, 1, {"t1"}, 5.0, "D10.0mm"},
                                                                     {-2.0, 2, {"t2", "t3"}, 2.0, "D10.0mm"}};
  kelvane::core::FinishPreview finish;
  finish.tools = {"D6.0mm", "D10.0mm", "D16.0mm"};
  finish.floor.entity_tokens = {"f1", "f2"};
  finish.floor.default_tool = "D10.0mm";
  finish.floor.z_groups = {{-10.0, "f1", "D16.0mm"}, {-20.0, "f2"}};
  // The group carries two token lists. The show button highlights the second, here i1 and i2, not
  // the first.
  finish.island_groups = {{15.0, 8.0, {"i1"}, {"i1", "i2"}, "D6.0mm"}};
  finish.profile.default_tool = "D6.0mm";
  p.finish = finish;
  p.has_apockets = true;
  p.apocket_groups = std::vector<kelvane::core::ApocketGroup>{{-4.0, "D6.0mm", "D3.0mm", "D6.0mm", {"a1"}, false},
                                                              {-9.0, "D10.0mm", "N/A", "D10.0mm", {"a2"}, true}};
  kelvane::core::Preview3d d3;
  // The 3D tool names have no unit, and neither do the suggestions that refer to them. The dialog
  // lists D6.0 as D6.0mm.
  d3.rough_tools = {{"D6.0", 6.0}, {"D10.0", 10.0}};
  d3.finish_tools = {{"D4.0", 4.0}, {"D6.0", 6.0}, {"D10.0", 10.0}};
  d3.blend_groups = {group_3d(7, "D6.0", {"s1"})};
  // Auto matches none of the finish tools, so this row's list is filled but nothing is
  // preselected.
  d3.scallop_groups = {group_3d(1, "Auto", {"s2"})};
  d3.all_3d_tokens = {"s1", "s2"};
  d3.suggested_rough_tool = "D10.0";
  p.surface_3d = d3;
  return p;
}

struct ScanDeck : DialogDeck {
  // The active document's part: a box with a pocket, whose faces the show buttons find by token.
  ScanDeck() {
    // A plain box has six faces. The pocket adds more, which the show button tests need because
    // they use face indices up to 7.
    make_active(support::PartBuilder()
                    .box(60, 40, 20)
                    .pocket({.x = 20, .y = 20, .width = 20, .length = 20, .depth = 5})
                    .build());
    deck->core_logic = core;
    deck->CORE_AVAILABLE_ = true;
    core->next = sample_preview();
    open_main();
  }
  // Asked of the host on each call, so after a second open_main it returns the new dialog and not
  // the one opened by the constructor.
  host::Ptr<sim::SimCommand> dialog() const { return host().ui()->activeCommand(); }
  // Index 0 is the automatic mode and index 1 the custom mode.
  void mode(size_t index) const { sim::simulate_list_choice(drop_down("agentMode"), index); }
  void scan() const { sim::simulate_button_press(host::as<host::BoolValueCommandInput>(input("scanButton"))); }
  void custom_scan() const {
    mode(1);
    scan();
  }
  // Ticks exactly the named items of the operation list, as one user change.
  void tick(std::initializer_list<const char*> labels) const {
    auto ops = drop_down("operationsDropdown");
    auto items = ops->listItems();
    for (size_t i = 0; i < items->count(); ++i) {
      bool on = false;
      for (const char* l : labels) on = on || items->item(i)->name() == l;
      // Written for each item, ticked or not, so ticks from an earlier call are cleared. A label
      // that matches no item's name has no effect.
      items->item(i)->isSelected(on);
    }
    sim::simulate_user_change(ops);
  }
  void press(const std::string& id) const {
    sim::simulate_button_press(host::as<host::BoolValueCommandInput>(input(id)));
  }
  // An id without an input also reads as not visible, so false does not tell a hidden input from
  // an absent one.
  bool visible(const std::string& id) const { return input(id) && input(id)->isVisible(); }
  std::string text(const std::string& id) const {
    auto box = host::as<host::TextBoxCommandInput>(input(id));
    // The marker keeps a missing text box apart from one whose text is empty.
    return box ? box->text() : "<no text box>";
  }
  std::vector<std::string> items(const std::string& id) const {
    std::vector<std::string> names;
    auto dd = drop_down(id);
    // The list pointer is part of the loop condition, so a missing list gives an empty result, the
    // same as a list without items.
    for (size_t i = 0; dd && i < dd->listItems()->count(); ++i) names.push_back(dd->listItems()->item(i)->name());
    return names;
  }
  std::string chosen(const std::string& id) const {
    auto dd = drop_down(id);
    auto item = dd ? dd->selectedItem() : nullptr;
    // An empty string covers both a missing list and a list with nothing selected.
    return item ? item->name() : "";
  }
  host::Ptr<host::BRepFace> face(size_t i) const { return part_.body->faces().at(i); }
  std::string token(size_t i) const { return face(i)->entityToken(); }
  // Keeps the order in which the host holds the highlight, so tests can compare whole vectors.
  // Entities that are neither faces nor edges are left out.
  Names highlighted_tokens() const {
    Names out;
    for (const auto& e : host().ui()->highlighted()) {
      if (auto f = host::cast<host::BRepFace>(e))
        out.push_back(f->entityToken());
      else if (auto ed = host::cast<host::BRepEdge>(e))
        out.push_back(ed->entityToken());
    }
    return out;
  }

  std::shared_ptr<PreviewCore> core = std::make_shared<PreviewCore>();
};

}  // namespace deck_test
