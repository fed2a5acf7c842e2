// material_editor as the host loads it: from the built add-in folder through the module loader, reloaded for
// each dialog, with what one dialog saved read by the next.
#include <gtest/gtest.h>

#include "commands/material_editor.h"
#include "host/sim/sim_host.h"
#include "host/sim/ui/ui_command.h"
#include "store/cutting_data.h"
#include "tests/support/setup_host.h"
#include "tests/unit/chain_drill/command_handlers.h"

using namespace kelvane;

namespace {

TEST(LoadedMaterialEditor, APresetSavedInOneDialogIsListedInTheNext) {
  support::HostOptions options = support::bare_host_options();
  options.addin_on_path = true;  // the editor and its store are loaded from the add-in folder
  support::SetupHost rig(options);
  auto& host = rig.host();
  auto ui = host.ui();
  host::Ptr<MaterialEditor> editor;
  auto execute = std::make_shared<chain_drill_test::ExecuteHandler>(
      [&](const host::Ptr<host::Command>& command) { return editor->handle_execute(command->commandInputs(), ui); });
  auto created = std::make_shared<chain_drill_test::CreatedHandler>([&](const host::Ptr<host::Command>& command) {
    editor = host::loader().reloadAs<MaterialEditor>("material_editor");
    editor->create_ui(command->commandInputs(), host.application());
    command->execute()->add(execute);
  });
  ui->commandDefinitions()
      ->addButtonDefinition("kelvaneMaterials", "Manage Materials", "")
      ->commandCreated()
      ->add(created);

  auto command = ui->press("kelvaneMaterials");
  ASSERT_TRUE(command && command->isOpen());
  auto first = editor;
  host::as<host::StringValueCommandInput>(command->commandInputs()->itemById("matName"))->value("00 Loaded");
  ASSERT_TRUE(command->pressOK());

  command = ui->press("kelvaneMaterials");
  ASSERT_TRUE(command && command->isOpen());
  EXPECT_NE(editor, first);
  auto list = host::as<host::DropDownCommandInput>(command->commandInputs()->itemById("materialList"));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->listItems()->item(1)->name(), "00 Loaded");
  auto store = host::loader().loadAs<CuttingData>("cutting_data");
  EXPECT_TRUE(store->load_user_material_db().contains("00 Loaded"));
}

}  // namespace
