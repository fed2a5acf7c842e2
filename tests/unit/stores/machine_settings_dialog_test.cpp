/*
 * Drives the machine settings command through a simulated host, from button press to saved file.
 * The fixture registers the command. Pressing it makes the profile module read the settings file
 * and fill the inputs, and pressing OK runs handle_execute, whose bool decides whether the dialog
 * closes. Inputs hold heights in centimetres, while the file and the messages use millimetres, so
 * the tests check both sides of that conversion. The settings file and the host's message list are
 * the shared state. Messages pile up until they are cleared, so a test that counts them after
 * several attempts clears them in between.
 */
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "common/text_file.h"
#include "host/api/ui.h"
#include "host/sim/sim_host.h"
#include "store/machine_profile.h"
#include "tests/unit/common/write_lock.h"
#include "tests/unit/stores/store_files.h"

using namespace kelvane;

namespace kelvane::testing {
namespace {

// SetUp registers the button under this id and open() presses it by the same id, so the two uses
// must agree.
constexpr const char* kCommandId = "kelvaneMachineSettings";

// Adapts a callable to the host's event interface and hands it only the new command.
class CreatedHandler : public host::CommandCreatedEventHandler {
 public:
  explicit CreatedHandler(std::function<void(const host::Ptr<host::Command>&)> f) : f_(std::move(f)) {}
  void notify(const host::Ptr<host::CommandCreatedEventArgs>& args) override { f_(args->command()); }

 private:
  std::function<void(const host::Ptr<host::Command>&)> f_;
};

// Passes the callable's answer on as isValidResult. False makes pressOK return false and leaves
// the dialog open, which is what the refusal tests rely on.
class ExecuteHandler : public host::CommandEventHandler {
 public:
  explicit ExecuteHandler(std::function<bool(const host::Ptr<host::Command>&)> f) : f_(std::move(f)) {}
  void notify(const host::Ptr<host::CommandEventArgs>& args) override { args->isValidResult(f_(args->command())); }

 private:
  std::function<bool(const host::Ptr<host::Command>&)> f_;
};

// The Machine Settings command as the command layer wires it: create_ui on creation with "Save" on the OK
// button, handle_execute on OK, no input-changed handler.
class MachineSettingsDialogTest : public StoreFilesTest {
 protected:
  // The base class runs first because it creates the temporary folder and points APPDATA into it;
  // before that appdata() has no root to build on.
  void SetUp() override {
    StoreFilesTest::SetUp();
    sim::SimHostOptions options;
    options.appData = appdata().string();
    host_ = std::make_unique<sim::SimHost>(options);
    profile = build_module<MachineProfile>("machine_profile");
    // The cast in build_module gives null if the module lacks this interface. A fatal failure in
    // SetUp keeps the test body from running with a null profile.
    ASSERT_TRUE(profile);
    ui = host_->ui();
    auto definition = ui->commandDefinitions()->addButtonDefinition(kCommandId, "Machine Settings", "");
    execute_ = std::make_shared<ExecuteHandler>([this](const host::Ptr<host::Command>& command) {
      return profile->handle_execute(command->commandInputs(), ui);
    });
    // Runs for each press, not once: every new command gets freshly loaded inputs and its own link
    // to the execute handler.
    created_ = std::make_shared<CreatedHandler>([this](const host::Ptr<host::Command>& command) {
      profile->create_ui(command->commandInputs(), host_->application());
      command->okButtonText("Save");
      command->execute()->add(execute_);
    });
    definition->commandCreated()->add(created_);
  }
  // The host goes first, while the folder its appData option points into still exists.
  void TearDown() override {
    host_.reset();
    StoreFilesTest::TearDown();
  }

  // Uses EXPECT because a function that returns a value cannot use ASSERT; a failed press is
  // recorded and the pointer is still returned.
  host::Ptr<sim::SimCommand> open() {
    auto command = ui->press(kCommandId);
    EXPECT_TRUE(command && command->isOpen());
    return command;
  }
  // Searches from the command's top-level inputs, yet finds the height and limit inputs that sit
  // inside groups. An unknown id or an input of another type records a failure naming the id and
  // returns null.
  template <class T>
  static host::Ptr<T> input(const host::Ptr<sim::SimCommand>& command, const std::string& id) {
    auto found = host::as<T>(command->commandInputs()->itemById(id));
    EXPECT_TRUE(found) << id;
    return found;
  }
  // Types the values in (heights in mm, as the user sees them) and presses Save; true when the dialog closed.
  bool save(const host::Ptr<sim::SimCommand>& command, double clearance_mm, double retract_mm, int spindle, int feed) {
    // The host keeps lengths in centimetres, so 50 mm goes in as 5.0. The spinner values below
    // have no such conversion.
    input<host::ValueCommandInput>(command, "clearanceHeight")->value(clearance_mm / 10);
    input<host::ValueCommandInput>(command, "retractHeight")->value(retract_mm / 10);
    input<host::IntegerSpinnerCommandInput>(command, "maxSpindle")->value(spindle);
    input<host::IntegerSpinnerCommandInput>(command, "maxFeed")->value(feed);
    return command->pressOK();
  }
  // Spelled out independently of the module's own path function, so a change of location in the
  // module makes these tests fail.
  fs::path settings_file() const { return appdata() / "KELVANE" / "machine_settings.json"; }

  std::unique_ptr<sim::SimHost> host_;
  std::shared_ptr<MachineProfile> profile;
  host::Ptr<sim::SimUserInterface> ui;
  // The handlers are members because their lambdas capture the fixture; both then last as long as
  // the profile and ui they use.
  host::Ptr<ExecuteHandler> execute_;
  host::Ptr<CreatedHandler> created_;
};

// Nothing has been saved yet, so every value shown comes from the module's defaults.
TEST_F(MachineSettingsDialogTest, OpensWithTheDefaultsWhenThereIsNoFile) {
  auto command = open();
  EXPECT_EQ(command->okButtonText(), "Save");
  auto inputs = command->commandInputs();
  // Only the top level counts here: two groups and a text box. The four settings are children of
  // the groups. The count is asserted before the items are reached by index.
  ASSERT_EQ(inputs->count(), 3u);
  EXPECT_EQ(inputs->item(0)->id(), "heightsGroup");
  EXPECT_EQ(inputs->item(1)->id(), "limitsGroup");
  EXPECT_EQ(inputs->item(2)->id(), "infoText");

  auto heights = host::as<host::GroupCommandInput>(inputs->item(0));
  ASSERT_TRUE(heights);
  EXPECT_EQ(heights->name(), "Heights");
  EXPECT_TRUE(heights->isExpanded());
  ASSERT_EQ(heights->children()->count(), 2u);
  auto clearance = host::as<host::ValueCommandInput>(heights->children()->item(0));
  auto retract = host::as<host::ValueCommandInput>(heights->children()->item(1));
  ASSERT_TRUE(clearance && retract);
  EXPECT_EQ(clearance->id(), "clearanceHeight");
  EXPECT_EQ(clearance->name(), "Clearance Height (mm)");
  EXPECT_EQ(clearance->unitType(), "mm");
  EXPECT_DOUBLE_EQ(clearance->value(), 5.0);  // centimetres inside the host: 50 mm
  EXPECT_EQ(retract->id(), "retractHeight");
  EXPECT_EQ(retract->name(), "Retract Height (mm)");
  EXPECT_DOUBLE_EQ(retract->value(), 1.0);

  auto limits = host::as<host::GroupCommandInput>(inputs->item(1));
  ASSERT_TRUE(limits);
  EXPECT_EQ(limits->name(), "Machine Limits");
  EXPECT_TRUE(limits->isExpanded());
  ASSERT_EQ(limits->children()->count(), 2u);
  struct Spinner {
    const char* id;
    const char* label;
    int min, max, step, value;
  };
  // Each default lies on its spinner's grid: 12000 is 22 steps of 500 above 1000, and 5000 is 49
  // steps of 100 above 100.
  const Spinner spinners[] = {{"maxSpindle", "Max Spindle Speed (RPM)", 1000, 120000, 500, 12000},
                              {"maxFeed", "Max Feed Rate (mm/min)", 100, 60000, 100, 5000}};
  for (size_t i = 0; i < 2; ++i) {
    auto s = host::as<host::IntegerSpinnerCommandInput>(limits->children()->item(i));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->id(), spinners[i].id);
    EXPECT_EQ(s->name(), spinners[i].label);
    EXPECT_EQ(s->minimumValue(), spinners[i].min);
    EXPECT_EQ(s->maximumValue(), spinners[i].max);
    EXPECT_EQ(s->spinStep(), spinners[i].step);
    EXPECT_EQ(s->value(), spinners[i].value);
  }

  auto info = host::as<host::TextBoxCommandInput>(inputs->item(2));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->name(), "");
  EXPECT_EQ(info->formattedText(),
            "<b>Note:</b><br>These settings will be applied to all CAM operations.<br>Heights are measured from "
            "Stock Top.");
  EXPECT_EQ(info->numRows(), 3);
  EXPECT_TRUE(info->isReadOnly());
}

// The file is given as raw text in millimetres, while the expected heights are in the centimetres
// the inputs hold.
struct StoredCase {
  const char* name;
  std::string file;
  double clearance_cm, retract_cm;
  int spindle, feed;
};

TEST_F(MachineSettingsDialogTest, ShowsStoredNumbersAndDefaultsForWhatIsNotANumber) {
  // A stored 30 mm shows as 3.0 and 2.5 mm as 0.25. Strings, booleans, null and arrays each give
  // way to that field's default, so true does not become 1. A negative height passes through, -4
  // mm as -0.4. A number beyond the range of int, such as 99999999999, also gives the default
  // instead of being cut down.
  const StoredCase cases[] = {
      {"stored",
       R"({"clearance_height_mm": 30, "retract_height_mm": 2.5, "max_spindle_rpm": 8000, "max_feed_mmpm": 2500})", 3.0,
       0.25, 8000, 2500},
      {"not numbers", R"({"clearance_height_mm": "high", "retract_height_mm": true, "max_spindle_rpm": null,
                          "max_feed_mmpm": [1]})",
       5.0, 1.0, 12000, 5000},
      // Outside a spinner's range the value is handed over as it is; a real goes to its nearest whole number.
      {"out of range", R"({"max_spindle_rpm": 500, "max_feed_mmpm": 7000.6, "clearance_height_mm": -4})", -0.4, 1.0,
       500, 7001},
      {"too large for a spinner", R"({"max_spindle_rpm": 99999999999, "max_feed_mmpm": -99999999999.0})", 5.0, 1.0,
       12000, 5000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The file must be in place before open(), because the inputs are filled when the command is
    // created.
    write(settings_file(), c.file);
    auto command = open();
    EXPECT_DOUBLE_EQ(input<host::ValueCommandInput>(command, "clearanceHeight")->value(), c.clearance_cm);
    EXPECT_DOUBLE_EQ(input<host::ValueCommandInput>(command, "retractHeight")->value(), c.retract_cm);
    EXPECT_EQ(input<host::IntegerSpinnerCommandInput>(command, "maxSpindle")->value(), c.spindle);
    EXPECT_EQ(input<host::IntegerSpinnerCommandInput>(command, "maxFeed")->value(), c.feed);
    // Closes this case's dialog so that the next round's press starts a new command and loads the
    // next file.
    command->pressCancel();
    EXPECT_EQ(read(settings_file()), c.file);  // cancelling writes nothing
  }
}

TEST_F(MachineSettingsDialogTest, SavesValidValuesAndSaysSo) {
  auto command = open();
  EXPECT_TRUE(save(command, 50, 10, 12000, 5000));
  EXPECT_FALSE(command->isOpen());
  // The heights are stored as reals and the limits as integers: 50 mm entered as 5.0 cm comes back
  // as 50.0, while 12000 has no decimal point.
  EXPECT_EQ(read(settings_file()),
            "{\n  \"clearance_height_mm\": 50.0,\n  \"retract_height_mm\": 10.0,\n  \"max_spindle_rpm\": 12000,\n"
            "  \"max_feed_mmpm\": 5000\n}");
  ASSERT_EQ(ui->messages().size(), 1u);
  EXPECT_EQ(ui->messages()[0].text,
            "Settings saved successfully!\n\nClearance: 50.0 mm\nRetract: 10.0 mm\nMax Spindle: 12000 RPM\n"
            "Max Feed: 5000 mm/min");
  EXPECT_EQ(ui->messages()[0].title, "Settings Saved");
}

TEST_F(MachineSettingsDialogTest, TheMessageRoundsWhileTheFileKeepsTheValue) {
  auto command = open();
  // 6.25 is exact in binary, so rounding it to one decimal is a true tie and goes to the even
  // digit, giving 6.2 and not 6.3. Its centimetre form 0.625 is exact too, so the conversion there
  // and back adds no error.
  EXPECT_TRUE(save(command, 6.25 * 4, 6.25, 8000, 2500));
  // load_settings reads the file again, so this checks what was written and not what the dialog
  // still holds.
  EXPECT_EQ(profile->load_settings()["retract_height_mm"], 6.25);
  EXPECT_EQ(profile->load_settings()["clearance_height_mm"], 25.0);
  ASSERT_EQ(ui->messages().size(), 1u);
  EXPECT_EQ(ui->messages()[0].text,
            "Settings saved successfully!\n\nClearance: 25.0 mm\nRetract: 6.2 mm\nMax Spindle: 8000 RPM\n"
            "Max Feed: 2500 mm/min");
  // The next dialog shows what was saved.
  auto again = open();
  EXPECT_DOUBLE_EQ(input<host::ValueCommandInput>(again, "retractHeight")->value(), 0.625);
}

struct InvalidCase {
  double clearance_mm, retract_mm;
  const char* message;
};

TEST_F(MachineSettingsDialogTest, RefusesInvalidHeightsAndStaysOpen) {
  // The order of the checks shows in the cases: clearance first, then retract, then the
  // comparison, with only the first failure reported. -5 and -5 breaks all three rules but names
  // only the clearance. 20 and 20 shows that equal heights are refused as well.
  const InvalidCase cases[] = {
      {0, 10, "Clearance Height must be positive."},
      {-5, -5, "Clearance Height must be positive."},
      {20, 0, "Retract Height must be positive."},
      {20, -1, "Retract Height must be positive."},
      {20, 20, "Retract Height should be less than Clearance Height."},
      {10, 20, "Retract Height should be less than Clearance Height."},
  };
  auto command = open();
  for (const auto& c : cases) {
    // Clearing here lets the size check below count the messages of this attempt alone.
    ui->clearMessages();
    EXPECT_FALSE(save(command, c.clearance_mm, c.retract_mm, 12000, 5000));
    EXPECT_TRUE(command->isOpen());
    ASSERT_EQ(ui->messages().size(), 1u) << c.message;
    EXPECT_EQ(ui->messages()[0].text, c.message);
    EXPECT_EQ(ui->messages()[0].title, "Validation Error");
    // Validation comes before any writing, so a refused save does not even create the file.
    EXPECT_FALSE(fs::exists(settings_file()));
  }
  // The user corrects the value and saves from the same dialog.
  ui->clearMessages();
  EXPECT_TRUE(save(command, 20, 5, 12000, 5000));
  EXPECT_EQ(ui->messages().at(0).title, "Settings Saved");
}

TEST_F(MachineSettingsDialogTest, AnUnwritableFolderIsASaveErrorAndTheDialogStaysOpen) {
  // A first save creates the folder and a known file, so the test can show that the failed save
  // leaves the old bytes alone.
  ASSERT_TRUE(profile->save_settings(profile->DEFAULT_SETTINGS()).first);
  const std::string before = read(settings_file());
  // The lock object stays in scope to the end of the test body, so the save below meets the locked
  // folder.
  WriteLock lock(settings_file().parent_path().string());
  if (!lock.ok()) GTEST_SKIP() << "cannot make a folder unwritable here";
  auto command = open();
  EXPECT_FALSE(save(command, 40, 5, 12000, 5000));
  EXPECT_TRUE(command->isOpen());
  ASSERT_EQ(ui->messages().size(), 1u);
  // The expected error depends on the user: permission bits do not stop root, whose refusal is
  // expected as EPERM, while an ordinary user gets EACCES.
  EXPECT_EQ(ui->messages()[0].text,
            "Failed to save settings: " + os_error_text(::geteuid() == 0 ? EPERM : EACCES, settings_file().string()));
  EXPECT_EQ(ui->messages()[0].title, "Save Error");
  EXPECT_EQ(read(settings_file()), before);
}

TEST_F(MachineSettingsDialogTest, InputsThatAreMissingOrGoneAreReportedNotThrown) {
  // A dialog without the settings inputs.
  ui->commandDefinitions()->addButtonDefinition("otherDialog", "Other", "");
  auto command = ui->press("otherDialog");
  ASSERT_TRUE(command);
  // One of the four expected ids is present, so this shows that a partly matching dialog is
  // reported too, not just an empty one.
  command->commandInputs()->addIntegerSpinnerCommandInput("maxSpindle", "x", 0, 10, 1, 1);
  // Called directly because this command has no execute handler attached.
  EXPECT_FALSE(profile->handle_execute(command->commandInputs(), ui));
  ASSERT_EQ(ui->messages().size(), 1u);
  EXPECT_EQ(ui->messages()[0].text, "Error: Could not find settings inputs.");
  EXPECT_EQ(ui->messages()[0].title, "Save Error");

  // The inputs of a dialog that has closed: the host refuses every use of them.
  auto settings = open();
  // The collection is kept past the cancel on purpose: the pointer is still held, but the dialog
  // behind it has closed.
  auto inputs = settings->commandInputs();
  settings->pressCancel();
  ui->clearMessages();
  EXPECT_FALSE(profile->handle_execute(inputs, ui));
  ASSERT_EQ(ui->messages().size(), 1u);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(ui->messages()[0].text.rfind("Failed to save settings:\n", 0), 0u);
  EXPECT_NE(ui->messages()[0].text.find("HostError"), std::string::npos) << ui->messages()[0].text;
  // This failure arrives as an exception from the host and is shown without a title, unlike the
  // missing inputs above, which are titled "Save Error".
  EXPECT_EQ(ui->messages()[0].title, "");
  EXPECT_FALSE(fs::exists(settings_file()));

  // Neither a missing user interface nor one whose message boxes fail lets anything escape.
  EXPECT_FALSE(profile->handle_execute(inputs, nullptr));
  // Stays switched on for both calls below, so reporting the error fails as well and must not turn
  // into an exception.
  ui->failMessageBoxes(true);
  EXPECT_FALSE(profile->handle_execute(inputs, ui));
  EXPECT_FALSE(profile->handle_execute(nullptr, ui));
}

// Values are in centimetres, as the input holds them, so 0.5 means 5 mm.
struct ChangeCase {
  const char* id;
  double value_cm;
  const char* message;  // nullptr: none
};

TEST_F(MachineSettingsDialogTest, InputChangedWarnsAboutHeightsOfZeroOrLess) {
  const ChangeCase cases[] = {
      {"clearanceHeight", 0, "Clearance Height must be positive."},
      {"clearanceHeight", -1, "Clearance Height must be positive."},
      {"clearanceHeight", 2, nullptr},
      {"retractHeight", 0, "Retract Height must be positive."},
      {"retractHeight", 0.5, nullptr},
  };
  auto command = open();
  for (const auto& c : cases) {
    ui->clearMessages();
    auto changed = input<host::ValueCommandInput>(command, c.id);
    changed->value(c.value_cm);
    // Setting the value does not reach the module by itself, since the fixture attaches no handler
    // for changes. The call is made by hand, with the changed input as its second argument.
    profile->handle_input_changed(command->commandInputs(), changed, ui);
    if (!c.message) {
      EXPECT_TRUE(ui->messages().empty()) << c.id << " " << c.value_cm;
      continue;
    }
    ASSERT_EQ(ui->messages().size(), 1u) << c.id << " " << c.value_cm;
    EXPECT_EQ(ui->messages()[0].text, c.message);
    EXPECT_EQ(ui->messages()[0].title, "Validation Error");
  }
  // Other inputs, no input, a failing message box: nothing happens and nothing escapes.
  ui->clearMessages();
  profile->handle_input_changed(command->commandInputs(), input<host::IntegerSpinnerCommandInput>(command, "maxFeed"),
                                ui);
  profile->handle_input_changed(command->commandInputs(), nullptr, ui);
  ui->failMessageBoxes(true);
  profile->handle_input_changed(command->commandInputs(), input<host::ValueCommandInput>(command, "clearanceHeight"),
                                ui);
  EXPECT_TRUE(ui->messages().empty());
}

}  // namespace
}  // namespace kelvane::testing
