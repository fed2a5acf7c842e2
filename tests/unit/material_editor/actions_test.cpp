// Saving, overriding, resetting and deleting presets from the dialog, with every message the user sees.
#include <gtest/gtest.h>

#include "tests/unit/material_editor/editor_fixture.h"

using namespace kelvane;

namespace material_editor_test {
namespace {

using Messages = std::vector<std::pair<std::string, std::string>>;

TEST_F(EditorHost, SavingANewPresetWritesAWholeEntryWithFzInMillimetres) {
  open();
  type("matName", "  My Alloy \t");
  set("matDrillVc", 80);
  type("matDrillFnTiers", "6:0.1, 2:0.04");
  set("matTapVc", 9.5);
  set("matMillVc", 250);
  input<host::ValueCommandInput>("matMillFz")->expression("0.021 mm");
  EXPECT_TRUE(command->pressOK());
  EXPECT_EQ(messages(), (Messages{{"Material 'My Alloy' has been saved successfully.", "Save Complete"}}));
  EXPECT_EQ(user_table(), json::parse(R"({"My Alloy": {
      "Drilling": {"Vc": 80.0, "fn_tiers": [[2.0, 0.04], [6.0, 0.1]]},
      "Tapping": {"Vc": 9.5, "fn_is_pitch": true},
      "Milling": {"Vc": 250.0, "fz": 0.021}}})"));
}

// A name typed with blanks of other scripts around it is saved without them; the blanks inside stay.
TEST_F(EditorHost, BlanksOfAnyScriptAroundANameAreNotSaved) {
  open();
  type("matName", "\u3000\u00a0Acier\u3000Doux\u202f\u2003");
  EXPECT_TRUE(command->pressOK());
  EXPECT_EQ(messages(), (Messages{{"Material 'Acier\u3000Doux' has been saved successfully.", "Save Complete"}}));
  EXPECT_TRUE(user_table().contains("Acier\u3000Doux"));
  EXPECT_EQ(user_table().size(), 1u);
}

TEST_F(EditorHost, APresetSavedUnchangedKeepsItsValues) {
  write_user_file(R"({"00 Custom": {"Drilling": {"Vc": 70.5, "fn_tiers": [[2.0, 0.03]]}, "Tapping": {"Vc": 12.0,
                      "fn_is_pitch": true}, "Milling": {"Vc": 300.0, "fz": 0.027}}})");
  const auto before = user_table();
  open();
  choose("00 Custom");
  EXPECT_TRUE(command->pressOK());
  EXPECT_EQ(user_table(), before);
}

TEST_F(EditorHost, SavingReplacesAnEntryInItsPlaceOrAddsOneAfterTheOthers) {
  write_user_file(R"({"A": {"Milling": {"fz": 0.1}, "Note": "kept?"}, "B": {"Milling": {"fz": 0.2}}})");
  open();
  choose("A");
  set("matMillVc", 111);
  EXPECT_TRUE(command->pressOK());
  auto table = user_table();
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table.begin().key(), "A");
  EXPECT_FALSE(table["A"].contains("Note"));
  EXPECT_EQ(table["A"]["Milling"]["Vc"], 111.0);

  // Under a built-in name the entry overrides it; under a new name it follows the others.
  for (const std::string name : {"AL6061 (Al-Mg-Si)", "C new"}) {
    open();
    type("matName", name);
    EXPECT_TRUE(command->pressOK()) << name;
  }
  table = user_table();
  std::vector<std::string> names;
  for (const auto& [name, entry] : table.items()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "AL6061 (Al-Mg-Si)", "C new"}));
  open();
  choose("AL6061 (Al-Mg-Si)");
  EXPECT_EQ(source(), "Source: User (Overriding Default)");
}

TEST_F(EditorHost, ARefusedFormKeepsTheDialogOpenAndWritesNothing) {
  const std::string tier_message =
      "Invalid 'Drilling Feed Tiers' format.\nValues must be positive: Dia=0.0, Feed=0.03.\n\n"
      "Example: 2:0.03, 4:0.06, 10:0.14";
  const struct {
    std::string name, tiers;
    Messages shown;
  } cases[] = {
      {"", "2:0.03", {{"Material Name cannot be empty.", "Save Error"}}},
      {" \t ", "2:0.03", {{"Material Name cannot be empty.", "Save Error"}}},
      // Blanks of any script: an ideographic space, a no-break and an em space.
      {"\u3000", "2:0.03", {{"Material Name cannot be empty.", "Save Error"}}},
      {"\u00a0\u2003\u3000", "2:0.03", {{"Material Name cannot be empty.", "Save Error"}}},
      // A preset named like the placeholder could never be chosen or deleted again.
      {material_editor::kPlaceholder,
       "2:0.03",
       {{"'--- Select Material to Edit ---' cannot be used as a material name.", "Save Error"}}},
      {"Good Name", "0:0.03", {{tier_message, ""}}},
  };
  for (const auto& c : cases) {
    ui->clearMessages();
    open();
    type("matName", c.name);
    type("matDrillFnTiers", c.tiers);
    EXPECT_FALSE(command->pressOK()) << c.name;
    EXPECT_TRUE(command->isOpen());
    EXPECT_EQ(messages(), c.shown) << c.name;
    EXPECT_FALSE(fs::exists(user_file())) << c.name;
    command->pressCancel();
  }
}

TEST_F(EditorHost, AnEmptyTierTextSavesNoTiers) {
  open();
  type("matName", "No tiers");
  type("matDrillFnTiers", "");
  EXPECT_TRUE(command->pressOK());
  EXPECT_EQ(user_table()["No tiers"]["Drilling"]["fn_tiers"], json::array());
}

// A user file the store cannot read still holds the user's presets: it is kept beside the new one, and the
// user is told where.
TEST_F(EditorHost, AnUnreadableUserFileIsKeptAsABackupAndTheUserIsTold) {
  const std::string broken = R"({"Mine": {"Drilling": {"Vc": 50}},)";
  write_user_file(broken);
  open();
  type("matName", "New");
  EXPECT_TRUE(command->pressOK());
  ASSERT_EQ(ui->messages().size(), 1u);
  const auto& shown = ui->messages()[0];
  EXPECT_EQ(shown.title, "Save Complete");
  EXPECT_EQ(shown.text.rfind("Material 'New' has been saved successfully.\n\n", 0), 0u) << shown.text;
  EXPECT_NE(shown.text.find("kept as a backup"), std::string::npos) << shown.text;
  EXPECT_NE(shown.text.find(user_file().string() + ".bak"), std::string::npos) << shown.text;
  std::ifstream backup(user_file().string() + ".bak", std::ios::binary);
  std::stringstream kept;
  kept << backup.rdbuf();
  EXPECT_EQ(kept.str(), broken);
  EXPECT_TRUE(user_table().contains("New"));
}

TEST_F(EditorHost, DeletingAUserEntryRemovesACustomPresetAndResetsABuiltInOne) {
  write_user_file(R"j({"00 Custom": {"Milling": {"Vc": 1}}, "AL6061 (Al-Mg-Si)": {"Milling": {"Vc": 2, "fz": 9}}})j");
  open();
  choose("00 Custom");
  press("deleteBtn");
  EXPECT_FALSE(input<host::BoolValueCommandInput>("deleteBtn")->value());
  ASSERT_EQ(ui->messages().size(), 2u);
  EXPECT_EQ(ui->messages()[0].text,
            "Are you sure you want to delete '00 Custom'?\n\n(This only deletes your custom version. If it's a "
            "Default, it will reset.)");
  EXPECT_EQ(ui->messages()[0].title, "Confirm Deletion");
  EXPECT_EQ(ui->messages()[0].buttons, host::MessageBoxButtonTypes::YesNoButtonType);
  EXPECT_EQ(messages()[1], (std::pair<std::string, std::string>{"'00 Custom' has been deleted/reset.", "Success"}));
  auto names = list_names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "00 Custom"), 0);
  EXPECT_EQ(list()->selectedItem()->name(), material_editor::kPlaceholder);
  EXPECT_FALSE(user_table().contains("00 Custom"));

  ui->clearMessages();
  choose("AL6061 (Al-Mg-Si)");
  press("deleteBtn");
  EXPECT_EQ(messages().back().second, "Success");
  names = list_names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "AL6061 (Al-Mg-Si)"), 1);
  choose("AL6061 (Al-Mg-Si)");
  EXPECT_EQ(source(), "Source: Default (Read-Only)");
  EXPECT_DOUBLE_EQ(value("matMillFz") * 10,
                   store()->DEFAULT_MATERIAL_DB()["AL6061 (Al-Mg-Si)"]["Milling"]["fz"].get<double>());
  EXPECT_EQ(user_table(), json::object());
}

TEST_F(EditorHost, DeletionsThatChangeNothing) {
  write_user_file(R"({"00 Custom": {"Milling": {"Vc": 1}}})");
  const auto before = user_file_text();
  open();

  // The placeholder chosen: the button is disabled; an event that comes all the same only resets the button,
  // nothing asked, nothing read or written.
  auto button = input<host::BoolValueCommandInput>("deleteBtn");
  EXPECT_FALSE(button->isEnabled());
  EXPECT_THROW(press("deleteBtn"), host::HostError);
  button->value(true);
  module->handle_input_changed(command->commandInputs(), button, ui);
  EXPECT_FALSE(button->value());
  EXPECT_TRUE(ui->messages().empty());

  // No to the question.
  choose("00 Custom");
  ui->answerNext(host::DialogResults::DialogNo);
  press("deleteBtn");
  EXPECT_EQ(ui->messages().size(), 1u);
  EXPECT_EQ(text("matName"), "00 Custom");

  // A built-in preset the user never changed: the button is disabled, and the host refuses the press.
  ui->clearMessages();
  choose("AL6061 (Al-Mg-Si)");
  EXPECT_FALSE(button->isEnabled());
  EXPECT_THROW(press("deleteBtn"), host::HostError);
  EXPECT_TRUE(ui->messages().empty());
  EXPECT_EQ(user_file_text(), before);

  // An entry taken out of the file since the list was filled: asked, then told it is not the user's.
  choose("00 Custom");
  write_user_file("{}");
  press("deleteBtn");
  ASSERT_EQ(ui->messages().size(), 2u);
  EXPECT_EQ(ui->messages()[0].title, "Confirm Deletion");
  EXPECT_EQ(messages().back(),
            (std::pair<std::string, std::string>{"Error: '00 Custom' not found in user database.", "Error"}));
  EXPECT_EQ(user_file_text(), "{}");
}

// Without a user interface a deletion is refused before it asks, reads or writes: the host gets no crash.
TEST_F(EditorHost, ADeletionWithoutAUserInterfaceChangesNothing) {
  write_user_file(R"({"00 Custom": {"Milling": {"Vc": 1}}})");
  const auto before = user_file_text();
  open();
  choose("00 Custom");
  auto button = input<host::BoolValueCommandInput>("deleteBtn");
  button->value(true);
  module->handle_input_changed(command->commandInputs(), button, nullptr);
  EXPECT_FALSE(button->value());
  EXPECT_TRUE(ui->messages().empty());
  EXPECT_EQ(user_file_text(), before);
  EXPECT_EQ(text("matName"), "00 Custom");
}

// A store that reads the user's file but cannot write it (a full disk, a folder gone read-only).
class UnwritableStore : public kelvane::CuttingData {
 public:
  explicit UnwritableStore(host::Ptr<kelvane::CuttingData> real)
      : CuttingData(real->moduleInfo()), real_(std::move(real)) {}
  const std::string& APP_NAME() const override { return real_->APP_NAME(); }
  const std::string& USER_MATERIALS_FILE_NAME() const override { return real_->USER_MATERIALS_FILE_NAME(); }
  const std::string& APP_DATA_DIR() const override { return real_->APP_DATA_DIR(); }
  const std::string& AGENT_DATA_FOLDER() const override { return real_->AGENT_DATA_FOLDER(); }
  const std::string& USER_MATERIALS_PATH() const override { return real_->USER_MATERIALS_PATH(); }
  const std::optional<std::string>& HOME_DIR() const override { return real_->HOME_DIR(); }
  const json& DEFAULT_MATERIAL_DB() const override { return real_->DEFAULT_MATERIAL_DB(); }
  json load_user_material_db() const override { return real_->load_user_material_db(); }
  json get_merged_material_db() const override { return real_->get_merged_material_db(); }
  std::pair<bool, std::string> save_user_material_db(const json&) const override { return {false, kReason}; }
  std::pair<bool, std::string> update_user_material_db(const std::function<bool(json&)>& change) const override {
    json presets = real_->load_user_material_db();
    if (!change(presets)) return {false, ""};
    return {false, kReason};
  }
  static constexpr const char* kReason = "Error writing User_Materials.json: No space left on device";

 private:
  host::Ptr<kelvane::CuttingData> real_;
};

// A save or a deletion the store cannot write tells the user why and keeps the dialog as it was.
TEST_F(EditorHost, AStoreThatCannotWriteIsReported) {
  write_user_file(R"({"00 Custom": {"Milling": {"Vc": 1}}})");
  const auto before = user_file_text();
  const std::string reason = UnwritableStore::kReason;

  open();
  module->materials_db = std::make_shared<UnwritableStore>(store());
  type("matName", "New Alloy");
  EXPECT_FALSE(command->pressOK());
  EXPECT_TRUE(command->isOpen());
  EXPECT_EQ(messages(), (Messages{{"Failed to save material:\n" + reason, "Save Error"}}));

  ui->clearMessages();
  choose("00 Custom");
  press("deleteBtn");
  ASSERT_EQ(ui->messages().size(), 2u);
  EXPECT_EQ(ui->messages()[0].title, "Confirm Deletion");
  EXPECT_EQ(messages()[1], (std::pair<std::string, std::string>{"Failed to save changes:\n" + reason, "Error"}));
  // The list and the form stay as they were.
  auto names = list_names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "00 Custom"), 1);
  EXPECT_EQ(text("matName"), "00 Custom");
  EXPECT_EQ(user_file_text(), before);
}

}  // namespace
}  // namespace material_editor_test
