// command_deck's load, start and stop against the simulated CAM workspace.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/sim/sim_host.h"
#include "tests/support/setup_host.h"
#include "ui/command_deck_module.h"

using namespace kelvane;

namespace {

using command_deck::CommandDeckModule;
namespace fs = std::filesystem;

// The order in which start creates the definitions, compared index by index below. The
// refused-definition test rests on it too: Kelvane_MaterialManager_v1 is third, so a refusal there
// leaves a count of 2.
const std::vector<std::string> kDefinitionOrder = {"Kelvane_Main_v1", "Kelvane_HoleSearcher_v1",
                                                   "Kelvane_MaterialManager_v1", "Kelvane_Setting_v1",
                                                   "Kelvane_Remover_v1"};
const std::vector<std::string> kControlOrder = {"Kelvane_Main_v1", "Kelvane_Remover_v1", "Kelvane_HoleSearcher_v1",
                                                "Kelvane_MaterialManager_v1", "Kelvane_Setting_v1"};

// An add-in folder of its own (empty, or one of the neighbour folders) and the deck built in-process in it; the
// host's search path holds nothing else.
struct Deck : support::SetupHost {
  // An empty `folder` means the simulated host's own appData folder, which can be asked for here
  // because the SetupHost base is built before `dir`. The defaults give a full workspace with a
  // user interface.
  explicit Deck(sim::UiLayout layout = {}, bool withUi = true, std::string folder = "")
      : SetupHost(options(layout, withUi)), dir(folder.empty() ? host().appData() : folder) {
    // Building the module is the load itself: its constructor looks for the neighbours and extends
    // the search path, so the host and `dir` must exist by now.
    deck = std::make_unique<CommandDeckModule>(info(this->dir));
  }
  static support::HostOptions options(sim::UiLayout layout, bool withUi) {
    support::HostOptions o = support::bare_host_options();
    o.host.layout = layout;
    o.host.userInterface = withUi;
    return o;
  }
  static host::ModuleInfo info(const std::string& dir) { return {"command_deck", dir + "/command_deck.so", dir}; }
  std::shared_ptr<sim::SimUserInterface> ui() const { return host().ui(); }
  // Gives the ids of the live controls in panel order. A null collection, a missing panel and a
  // panel without controls all give an empty list.
  std::vector<std::string> panelControls(const host::Ptr<sim::SimToolbarPanels>& panels) const {
    std::vector<std::string> ids;
    auto panel = panels ? panels->find(CommandDeck::PANEL_ID) : nullptr;
    if (panel)
      for (const auto& c : panel->simControls()->live()) ids.push_back(c->id());
    return ids;
  }
  std::string dir;
  // Declared last, so it is destroyed first, while `dir` and the host in the base still exist.
  std::unique_ptr<CommandDeckModule> deck;
};

TEST(CommandDeckLoad, MissingNeighboursLeaveFlagsFalseAndTheFolderFirstOnce) {
  Deck d;
  EXPECT_FALSE(d.deck->CORE_AVAILABLE());
  EXPECT_FALSE(d.deck->MATERIALS_AVAILABLE());
  EXPECT_EQ(d.deck->core_logic, nullptr);
  EXPECT_EQ(d.deck->materials_db, nullptr);
  EXPECT_EQ(d.deck->RESOURCES_DIR(), (fs::path(d.dir) / "resources").string());
  EXPECT_EQ(d.deck->handler_count(), 0u);
  EXPECT_FALSE(d.deck->_preview_data.has_value());
  EXPECT_TRUE(d.ui()->messages().empty());

  // Loading a second module from the same folder must not enter the folder again: the path is
  // {dir, "/other"} before and after, where a blind insert in front would give three entries.
  d.host().loader().appendPath("/other");
  CommandDeckModule again(Deck::info(d.dir));
  EXPECT_EQ(d.host().loader().searchPath(), (std::vector<std::string>{d.dir, "/other"}));
}

TEST(CommandDeckLoad, APresentNeighbourIsPickedUpAndARaisingOneFailsTheLoad) {
  {
    Deck d({}, true, std::string(DECK_NEIGHBOUR_DIR) + "/with_materials");
    EXPECT_TRUE(d.deck->MATERIALS_AVAILABLE());
    EXPECT_NE(d.deck->materials_db, nullptr);
    EXPECT_FALSE(d.deck->CORE_AVAILABLE());
  }
  // The braces above end the first deck and its host before this one is made. An exception from a
  // neighbour leaves the constructor, while a missing neighbour just leaves its flag false.
  sim::SimHost host;
  EXPECT_THROW(CommandDeckModule(Deck::info(std::string(DECK_NEIGHBOUR_DIR) + "/raising_core")), std::invalid_argument);
}

TEST(CommandDeckStart, DefinitionsPanelAndControlsInTheirOrders) {
  Deck d;
  d.deck->start();
  EXPECT_TRUE(d.ui()->messages().empty());
  auto defs = d.ui()->commandDefinitions();
  ASSERT_EQ(defs->count(), kDefinitionOrder.size());
  for (size_t i = 0; i < kDefinitionOrder.size(); ++i) {
    auto def = defs->item(i);
    EXPECT_EQ(def->id(), kDefinitionOrder[i]);
    EXPECT_EQ(def->resourceFolder(), (fs::path(d.dir) / "resources" / kDefinitionOrder[i]).string());
  }
  auto main = defs->itemById("Kelvane_Main_v1");
  EXPECT_EQ(main->name(), "Kelvane");
  EXPECT_EQ(main->tooltip(), "Automated CAM operation generation with material-based feeds and speeds.");
  EXPECT_EQ(defs->itemById("Kelvane_Remover_v1")->tooltip(), "Chain drilling to remove large material areas");

  auto panel = d.ui()->millingPanels()->find("Kelvane_Panel_v1");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->name(), "KELVANE");
  EXPECT_EQ(d.ui()->millingPanels()->panels().back(), panel);
  EXPECT_EQ(d.panelControls(d.ui()->millingPanels()), kControlOrder);
  for (const auto& c : panel->simControls()->live()) {
    EXPECT_TRUE(c->isVisible());
    EXPECT_NE(c->commandDefinition(), nullptr);
  }
  EXPECT_EQ(d.deck->handler_count(), 1u);

  // One shared created handler on every definition: each press reaches the deck. Every dialog gets its execute
  // handler; the main dialog its input-changed one too, while the auxiliary modules are missing from this folder.
  for (const auto& id : kControlOrder) d.ui()->press(id)->pressCancel();
  // 1 created handler + 5 execute handlers + 1 input-changed handler = 7. The count is taken after
  // each dialog was cancelled, so cancelling does not release them.
  EXPECT_EQ(d.deck->handler_count(), 1u + kControlOrder.size() + 1u);
}

TEST(CommandDeckStart, StaleDefinitionsAndPanelAreReplacedOrReused) {
  Deck d;
  struct Stale : host::CommandCreatedEventHandler {
    int fired = 0;
    void notify(const host::Ptr<host::CommandCreatedEventArgs>&) override { ++fired; }
  };
  auto stale = std::make_shared<Stale>();
  auto defs = d.ui()->commandDefinitions();
  auto old = defs->addButtonDefinition("Kelvane_Main_v1", "Old", "old", "");
  old->commandCreated()->add(stale);
  auto panel = d.ui()->millingPanels()->add("Kelvane_Panel_v1", "Old Label");
  auto kept = panel->controls()->addCommand(old);
  // The control to be reused is hidden first, so its visibility at the end can only come from
  // start.
  kept->isVisible(false);

  d.deck->start();
  // The old definition is deleted rather than updated, which is why a press of the same id no
  // longer reaches `stale`.
  EXPECT_FALSE(old->isValid());
  EXPECT_EQ(defs->itemById("Kelvane_Main_v1")->name(), "Kelvane");
  d.ui()->press("Kelvane_Main_v1");
  EXPECT_EQ(stale->fired, 0);
  // The panel is kept with its old label: start sets the name when it adds a panel, not when it
  // finds one.
  EXPECT_EQ(panel->name(), "Old Label");
  EXPECT_EQ(d.ui()->millingPanels()->find("Kelvane_Panel_v1"), panel);
  EXPECT_EQ(d.panelControls(d.ui()->millingPanels()), kControlOrder);
  EXPECT_TRUE(kept->isVisible());

  // A second start without stop: definitions made again, the panel and its controls reused.
  d.deck->start();
  EXPECT_EQ(d.panelControls(d.ui()->millingPanels()), kControlOrder);
  EXPECT_EQ(defs->count(), 5u);
  EXPECT_TRUE(d.ui()->messages().empty());
}

TEST(CommandDeckStart, WorkspaceLayouts) {
  struct Case {
    const char* name;
    sim::UiLayout layout;
    const char* message;      // the start-up message, or none
    bool inTab, inWorkspace;  // where the panel ends up
  };
  // The four flags, read with the case names, stand for the CAM workspace, the milling tab, the
  // tab's panels and the workspace's panels. Without the tab, start falls back to the workspace's
  // panels. A tab that is there but has no panels ends in the message instead, even though the
  // fourth flag is true.
  const Case cases[] = {
      {"full", {}, nullptr, true, false},
      {"no milling tab", {true, false, true, true}, nullptr, false, true},
      {"no CAM workspace", {false, true, true, true}, "Could not find 'CAMEnvironment' workspace.", false, false},
      {"tab without panels", {true, true, false, true}, "Could not find target 'toolbarPanels'.", false, false},
      {"no panels at all", {true, false, true, false}, "Could not find target 'toolbarPanels'.", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Deck d(c.layout);
    d.deck->start();
    // A copy, so its size still holds the count from before stop when the last check compares
    // against it.
    auto msgs = d.ui()->messages();
    if (c.message) {
      ASSERT_EQ(msgs.size(), 1u);
      EXPECT_EQ(msgs[0].text, c.message);
      EXPECT_EQ(msgs[0].title, "Start-up Error");
    } else {
      EXPECT_TRUE(msgs.empty());
    }
    // The definitions and their handler stay whatever the workspace holds.
    EXPECT_EQ(d.ui()->commandDefinitions()->count(), 5u);
    EXPECT_EQ(d.deck->handler_count(), 1u);
    EXPECT_EQ(d.panelControls(d.ui()->millingPanels()).size(), c.inTab ? 5u : 0u);
    EXPECT_EQ(d.panelControls(d.ui()->camWorkspacePanels()).size(), c.inWorkspace ? 5u : 0u);

    d.deck->stop();
    EXPECT_EQ(d.ui()->commandDefinitions()->count(), 0u);
    EXPECT_TRUE(d.panelControls(d.ui()->millingPanels()).empty());
    EXPECT_TRUE(d.panelControls(d.ui()->camWorkspacePanels()).empty());
    EXPECT_EQ(d.deck->handler_count(), 0u);
    EXPECT_EQ(d.ui()->messages().size(), msgs.size());
  }
}

TEST(CommandDeckStop, RemovesThePanelFromBothPlacesAndTwiceIsSilent) {
  Deck d;
  // Start fills the panel in the tab and leaves the workspace's panels alone, so this second panel
  // is put there by hand to give stop something to remove in both places.
  d.ui()->camWorkspacePanels()->add("Kelvane_Panel_v1", "KELVANE");
  d.deck->start();
  d.deck->stop();
  EXPECT_EQ(d.ui()->millingPanels()->find("Kelvane_Panel_v1"), nullptr);
  EXPECT_EQ(d.ui()->camWorkspacePanels()->find("Kelvane_Panel_v1"), nullptr);
  d.deck->stop();
  EXPECT_TRUE(d.ui()->messages().empty());
  // The rest of the module state outlives stop.
  EXPECT_FALSE(d.deck->CORE_AVAILABLE());
  d.deck->start();
  EXPECT_EQ(d.panelControls(d.ui()->millingPanels()), kControlOrder);
}

TEST(CommandDeckStart, ARefusedDefinitionEndsStartWithItsTrace) {
  Deck d;
  // The refusal hits the third definition. The first two stay, as start does not undo them, and
  // neither a counted handler nor the panel exists afterwards.
  d.ui()->simDefinitions()->refuseNext("Kelvane_MaterialManager_v1");
  d.deck->start();
  auto msgs = d.ui()->messages();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].text.rfind("Failed to start Add-In:\nTraceback", 0), 0u) << msgs[0].text;
  EXPECT_NE(msgs[0].text.find("host::HostError"), std::string::npos);
  EXPECT_EQ(msgs[0].title, "");
  auto defs = d.ui()->commandDefinitions();
  EXPECT_EQ(defs->count(), 2u);
  EXPECT_EQ(d.deck->handler_count(), 0u);
  EXPECT_EQ(d.ui()->millingPanels()->find("Kelvane_Panel_v1"), nullptr);
  d.ui()->press("Kelvane_Main_v1");  // no handler attached: nothing happens
  EXPECT_EQ(d.deck->handler_count(), 0u);
}

TEST(CommandDeckStop, AFailureIsReportedWithItsTraceAndEndsStop) {
  Deck d;
  d.ui()->camWorkspacePanels()->add("Kelvane_Panel_v1", "KELVANE");
  d.deck->start();
  // The tab's panel refuses while the workspace's would not. Handlers and definitions are gone all
  // the same, but the workspace panel stays, because the steps after the failing one are skipped.
  d.ui()->millingPanels()->find("Kelvane_Panel_v1")->refuseDelete(true);
  d.deck->stop();
  auto msgs = d.ui()->messages();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].text.rfind("Failed to stop Add-In:\nTraceback", 0), 0u) << msgs[0].text;
  EXPECT_NE(msgs[0].text.find("refused to delete"), std::string::npos);
  EXPECT_EQ(d.deck->handler_count(), 0u);
  EXPECT_EQ(d.ui()->commandDefinitions()->count(), 0u);
  // Stop ended at the failing step: the workspace's own panel is still there.
  EXPECT_NE(d.ui()->camWorkspacePanels()->find("Kelvane_Panel_v1"), nullptr);
}

TEST(CommandDeckStart, WithoutAUserInterfaceNothingIsShownAndNothingEscapes) {
  // Having no user interface differs from having one that fails: here start and stop return
  // quietly, whereas a message box that throws lets its host::HostError out of start, as the next
  // test shows.
  Deck d({}, false);
  EXPECT_NO_THROW(d.deck->start());
  EXPECT_NO_THROW(d.deck->stop());
}

TEST(CommandDeckStart, AMessageThatCannotBeShownLeavesStart) {
  // The layout without a CAM workspace makes start show a message; with the full layout there is
  // none, so the failing box would not be reached.
  Deck d({false, true, true, true});
  d.ui()->failMessageBoxes(true);
  EXPECT_THROW(d.deck->start(), host::HostError);
}

}  // namespace
