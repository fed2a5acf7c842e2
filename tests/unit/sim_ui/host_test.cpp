// The simulated host around the dialogs: message boxes, progress dialogs, toolbars, and SimHost itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "host/sim/sim_host.h"

namespace {

using host::DialogResults;
using host::MessageBoxButtonTypes;

// Four default boxes, one scripted and one plain make the six records counted below, so the
// scripted box is record 4, counting from zero.
TEST(SimMessages, RecordedWithDefaultOrScriptedAnswers) {
  sim::SimHost h;
  auto ui = h.ui();
  struct Case {
    MessageBoxButtonTypes buttons;
    DialogResults answer;
  };
  const Case defaults[] = {{MessageBoxButtonTypes::OKButtonType, DialogResults::DialogOK},
                           {MessageBoxButtonTypes::OKCancelButtonType, DialogResults::DialogOK},
                           {MessageBoxButtonTypes::YesNoButtonType, DialogResults::DialogYes},
                           {MessageBoxButtonTypes::YesNoCancelButtonType, DialogResults::DialogYes}};
  // With nothing scripted, a box gives the agreeing answer of its button set: OK where there is an
  // OK button, Yes where there is not.
  for (const auto& c : defaults) EXPECT_EQ(ui->messageBox("q", "t", c.buttons), c.answer);
  // A scripted answer serves one box only. The Yes/No box takes the No, and the plain box after it
  // gets OK again.
  ui->answerNext(DialogResults::DialogNo);
  std::vector<std::string> seen;
  // The listener is added after the four default boxes and hears of later ones only, which is why
  // `seen` ends with two entries. The box without a title is recorded with an empty one, hence
  // ":plain".
  ui->onMessage([&](const sim::MessageRecord& m) { seen.push_back(m.title + ":" + m.text); });
  EXPECT_EQ(ui->messageBox("Delete?", "Confirm Deletion", MessageBoxButtonTypes::YesNoButtonType),
            DialogResults::DialogNo);
  EXPECT_EQ(ui->messageBox("plain"), DialogResults::DialogOK);
  ASSERT_EQ(ui->messages().size(), 6u);
  EXPECT_EQ(ui->messages()[4].title, "Confirm Deletion");
  EXPECT_EQ(ui->messages()[4].answer, DialogResults::DialogNo);
  EXPECT_EQ(seen, (std::vector<std::string>{"Confirm Deletion:Delete?", ":plain"}));
  ui->failMessageBoxes(true);
  EXPECT_THROW(ui->messageBox("x"), host::HostError);
}

TEST(SimProgress, RecordsAndCancelsAtTheNextEventProcessing) {
  sim::SimHost h;
  // The hook is set before the dialog is created, so the cancel at 40 is in place before the first
  // value is reported.
  h.ui()->onProgressDialog([](sim::SimProgressDialog& d) { d.cancelAtValue(40); });
  auto dlg = h.ui()->createProgressDialog();
  dlg->cancelButtonText("Cancel");
  dlg->isBackgroundTranslucent(false);
  dlg->show("Kelvane", "Initializing", 0, 100, 1);
  EXPECT_TRUE(dlg->isShowing());
  dlg->progressValue(20);
  // The value is still 20, below the 40 that triggers the cancel, so this round of events leaves
  // the dialog uncancelled.
  host::doEvents();
  EXPECT_FALSE(dlg->wasCancelled());
  dlg->message("Roughing");
  dlg->progressValue(40);
  EXPECT_FALSE(dlg->wasCancelled());  // pressed, not yet seen by the host
  host::doEvents();
  EXPECT_TRUE(dlg->wasCancelled());
  dlg->hide();
  // The record can still be read after the dialog is hidden. It holds the message passed to
  // `show`, but not its starting value 0: only values set through `progressValue` are listed.
  auto rec = h.ui()->lastProgressDialog();
  EXPECT_EQ(rec->values(), (std::vector<int>{20, 40}));
  EXPECT_EQ(rec->messages(), (std::vector<std::string>{"Initializing", "Roughing"}));
  EXPECT_EQ(rec->records().back().kind, sim::ProgressRecord::Kind::Hide);
  EXPECT_FALSE(dlg->isShowing());
}

TEST(SimToolbars, CamWorkspaceMillingTabPanelsAndControls) {
  sim::SimHost h;
  auto ui = h.ui();
  auto ws = ui->workspaces()->itemById("CAMEnvironment");
  ASSERT_NE(ws, nullptr);
  auto tab = ws->toolbarTabs()->itemById("CAMMillingTab");
  ASSERT_NE(tab, nullptr);
  auto panels = tab->toolbarPanels();
  EXPECT_NE(panels->itemById("CAMDrillingPanel"), nullptr);
  auto panel = panels->add("My_Panel", "MINE");
  // Ids are unique within their collection. A second panel or command definition with a used id
  // throws instead of returning the existing one.
  EXPECT_THROW(panels->add("My_Panel", "again"), host::HostError);

  auto defs = ui->commandDefinitions();
  auto def = defs->addButtonDefinition("My_Cmd", "Mine", "tip", "/res/My_Cmd");
  EXPECT_THROW(defs->addButtonDefinition("My_Cmd", "Mine", "tip", ""), host::HostError);
  auto control = panel->controls()->addCommand(def);
  EXPECT_THROW(panel->controls()->addCommand(def), host::HostError);
  EXPECT_EQ(control->commandDefinition(), def);

  // A control names its command by id: a definition made again is found again.
  def->deleteMe();
  // The held pointer outlives the deletion and still answers `isValid`, but the definition can no
  // longer be looked up or placed on a panel.
  EXPECT_FALSE(def->isValid());
  EXPECT_EQ(defs->itemById("My_Cmd"), nullptr);
  EXPECT_EQ(control->commandDefinition(), nullptr);
  EXPECT_THROW(panel->controls()->addCommand(def), host::HostError);
  auto again = defs->addButtonDefinition("My_Cmd", "Mine", "tip", "");
  EXPECT_EQ(control->commandDefinition(), again);

  panel->deleteMe();
  EXPECT_EQ(panels->itemById("My_Panel"), nullptr);
  // Deleting the panel takes its controls with it, so a control pointer kept from before throws on
  // use, as does the panel itself.
  EXPECT_THROW(control->isVisible(true), host::HostError);
  EXPECT_THROW(panel->controls(), host::HostError);
}

// A missing part hides what hangs below it and nothing else. Without the workspace all four are
// gone; without the tab, its panels go too but the workspace's own panels stay.
TEST(SimToolbars, LayoutsWithoutParts) {
  struct Case {
    sim::UiLayout layout;
    bool workspace, tab, tabPanels, wsPanels;
  };
  const Case cases[] = {{{true, true, true, true}, true, true, true, true},
                        {{false, true, true, true}, false, false, false, false},
                        {{true, false, true, true}, true, false, false, true},
                        {{true, true, false, false}, true, true, false, false}};
  for (const auto& c : cases) {
    sim::SimHostOptions options;
    options.layout = c.layout;
    sim::SimHost h(options);
    auto ws = h.ui()->workspaces()->itemById("CAMEnvironment");
    EXPECT_EQ(ws != nullptr, c.workspace);
    // A null workspace or tab has nothing further to ask, so the flags below it are not checked
    // for that row.
    if (!ws) continue;
    auto tab = ws->toolbarTabs()->itemById("CAMMillingTab");
    EXPECT_EQ(tab != nullptr, c.tab);
    if (tab) {
      EXPECT_EQ(tab->toolbarPanels() != nullptr, c.tabPanels);
    }
    EXPECT_EQ(ws->toolbarPanels() != nullptr, c.wsPanels);
  }
}

TEST(SimHostLifecycle, InstallsAndRemovesItselfAndItsAppData) {
  const char* before = std::getenv("APPDATA");
  // The text is copied at once, because the pointer from `getenv` may go stale when the host
  // changes the variable.
  std::string beforeText = before ? before : "";
  // Declared outside the block so that the folder's removal can be checked after the host is gone.
  std::string appData;
  {
    sim::SimHost h;
    appData = h.appData();
    ASSERT_NE(std::getenv("APPDATA"), nullptr);
    EXPECT_EQ(std::string(std::getenv("APPDATA")), appData);
    EXPECT_TRUE(std::filesystem::is_directory(appData));
    EXPECT_EQ(host::Application::get(), h.application());
    EXPECT_EQ(&host::loader(), &h.loader());
    EXPECT_TRUE(h.loader().searchPath().empty());
    // One host may exist at a time. The refused second one must leave the first installed, as the
    // checks after the block then see a single clean removal.
    EXPECT_THROW(sim::SimHost second, std::logic_error);
  }
  EXPECT_EQ(host::Application::get(), nullptr);
  EXPECT_THROW(host::loader(), host::HostError);
  EXPECT_FALSE(std::filesystem::exists(appData));
  const char* after = std::getenv("APPDATA");
  // An unset variable and an empty one count as the same here, since both were turned into an
  // empty text.
  EXPECT_EQ(after ? std::string(after) : "", beforeText);

  sim::SimHostOptions noUi;
  noUi.userInterface = false;
  // This host can be built because the first one was destroyed at the end of the block above.
  sim::SimHost headless(noUi);
  EXPECT_EQ(host::Application::get()->userInterface(), nullptr);
  EXPECT_THROW(headless.loadEntry("no_such_entry"), host::ModuleLoadError);
}

}  // namespace

namespace {

// The first call runs listener 0 alone, though it adds twenty more. The second runs listener 0 and
// those twenty, 21 in all, while the twenty added during it wait again. `eventCount` counts calls
// of `doEvents`, not listeners, so it is 2.
TEST(SimEvents, ListenersAddedWhileEventsRunStartWithTheNextCall) {
  sim::SimApplication app;
  std::vector<int> calls;
  app.addEventListener([&] {
    calls.push_back(0);
    // Enough additions to move the stored listeners while this one runs.
    for (int i = 1; i <= 20; ++i) app.addEventListener([&calls, i] { calls.push_back(i); });
  });
  app.doEvents();
  EXPECT_EQ(calls, std::vector<int>{0});
  calls.clear();
  app.doEvents();
  EXPECT_EQ(calls.size(), 21u);
  EXPECT_EQ(app.eventCount(), 2u);
}

}  // namespace
