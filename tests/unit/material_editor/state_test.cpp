// The editor state: the store's built-in names, the user's table and the merged table, read afresh.
#include <gtest/gtest.h>

#include "tests/unit/material_editor/editor_fixture.h"

namespace material_editor_test {
namespace {

// Follows load_all_dbs from the store and the user's file to the state it returns, which holds the
// user's table, the merged table and the set of built-in names. The module also keeps the latest
// state in _material_manager_state, which is null until a load succeeds. Tests that need a user
// file write it before they build the module and load. The last test takes the store away and
// follows the failure through to the dialog.
TEST_F(EditorHost, WithoutAUserFileTheStateHoldsTheBuiltInPresets) {
  module = build_module();
  ASSERT_TRUE(module->MATERIALS_AVAILABLE);
  EXPECT_FALSE(module->_material_manager_state);
  auto state = module->load_all_dbs();
  EXPECT_EQ(module->_material_manager_state, state);
  EXPECT_TRUE(state->user_db.empty());
  EXPECT_EQ(state->merged_db.size(), 28u);
  EXPECT_EQ(state->default_db_keys.size(), 28u);
  for (const auto& [name, preset] : state->merged_db.items()) EXPECT_TRUE(state->default_db_keys.count(name)) << name;
  EXPECT_EQ(host_->loader().searchPath().front(), host_->addinDir());
}

// Two user entries raise the 28 built-in presets to only 29, because one reuses a built-in name.
TEST_F(EditorHost, AUserEntryOverridesWholeAndACustomOneIsAdded) {
  write_user_file(
      R"j({"AL6061 (Al-Mg-Si)": {"Drilling": {"Vc": 1}}, "00 Custom": {"Milling": {"Vc": 2, "fz": 0.1}}})j");
  module = build_module();
  auto state = module->load_all_dbs();
  EXPECT_EQ(state->user_db.size(), 2u);
  EXPECT_EQ(state->merged_db.size(), 29u);
  EXPECT_TRUE(state->default_db_keys.count("AL6061 (Al-Mg-Si)"));
  EXPECT_FALSE(state->default_db_keys.count("00 Custom"));
  // The user's entry replaces the preset outright; a merge by field would leave built-in values
  // beside Vc.
  EXPECT_EQ(state->merged_db["AL6061 (Al-Mg-Si)"], json::parse(R"({"Drilling": {"Vc": 1}})"));
  EXPECT_EQ(state->merged_db["00 Custom"]["Milling"]["fz"], 0.1);
}

TEST_F(EditorHost, EachLoadIsAFreshSnapshot) {
  write_user_file(R"({"00 Custom": {"Milling": {"Vc": 2}}})");
  module = build_module();
  auto first = module->load_all_dbs();
  auto second = module->load_all_dbs();
  // Compares the pointers: a second load must build a new state, not hand back the first.
  ASSERT_NE(first, second);
  // Changes one snapshot in memory; neither the other snapshot nor the user's table may follow.
  first->user_db.erase("00 Custom");
  EXPECT_TRUE(second->user_db.contains("00 Custom"));
  EXPECT_TRUE(user_table().contains("00 Custom"));
  EXPECT_EQ(module->_material_manager_state, second);
}

TEST_F(EditorHost, WithoutTheStoreLoadingGivesEmptyTablesAndTheDialogItsErrorText) {
  const fs::path lonely = fs::path(host_->appData()) / "lonely";
  fs::create_directories(lonely);
  // Points the module at a newly made folder without the store, before it is built.
  module_dir = lonely.string();
  module = build_module();
  EXPECT_FALSE(module->MATERIALS_AVAILABLE);
  EXPECT_FALSE(module->materials_db);
  auto state = module->load_all_dbs();
  EXPECT_TRUE(state->merged_db.empty() && state->user_db.empty() && state->default_db_keys.empty());
  // The caller gets an empty state, but a failed load is not remembered as the current one.
  EXPECT_FALSE(module->_material_manager_state);
  // The same folder twice on the search path would be searched twice.
  module = build_module();
  const auto path = host_->loader().searchPath();
  EXPECT_EQ(std::count(path.begin(), path.end(), module_dir), 1);

  open();
  auto inputs = command->commandInputs();
  ASSERT_EQ(inputs->count(), 1u);
  auto error = host::as<host::TextBoxCommandInput>(inputs->item(0));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->id(), "error");
  EXPECT_EQ(error->name(), "");
  EXPECT_EQ(error->formattedText(), "Error: Could not load cutting_data");
  EXPECT_EQ(error->numRows(), 2);
  EXPECT_TRUE(error->isReadOnly());

  // The dialog holds nothing but the error box, so saving finds no 'formGroup' and OK is refused
  // with a message.
  EXPECT_FALSE(command->pressOK());
  EXPECT_EQ(messages(),
            (std::vector<std::pair<std::string, std::string>>{{"Error: Could not find 'formGroup'.", "Save Error"}}));
}

}  // namespace
}  // namespace material_editor_test
