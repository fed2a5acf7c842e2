// The shared setup host for Manage Materials: the command wired as the command layer wires it (a fresh module per
// dialog, create_ui, input changes forwarded, OK to handle_execute), the material store beside the module, and
// the user's material file.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "commands/material_editor/material_editor_module.h"
#include "host/api/ui.h"
#include "host/sim/sim_host.h"
#include "host/sim/ui/ui_command.h"
#include "store/cutting_data.h"
#include "tests/support/setup_host.h"
#include "tests/unit/chain_drill/command_handlers.h"

namespace material_editor_test {

namespace fs = std::filesystem;
using json = kelvane::ordered_json;

class EditorHost : public ::testing::Test, public support::SetupHost {
 protected:
  static constexpr const char* kCommandId = "kelvaneMaterials";

  // Nothing on the module path until the store is first asked for, and no tool library: the editor needs none.
  EditorHost() : SetupHost(support::bare_host_options()) {}

  void SetUp() override {
    ui = host_->ui();
    auto definition = ui->commandDefinitions()->addButtonDefinition(kCommandId, "Manage Materials", "");
    execute_ = std::make_shared<chain_drill_test::ExecuteHandler>(
        [this](const host::Ptr<host::Command>& cmd) { return module->handle_execute(cmd->commandInputs(), ui); });
    changed_ =
        std::make_shared<chain_drill_test::ChangedHandler>([this](const host::Ptr<host::InputChangedEventArgs>& args) {
          module->handle_input_changed(args->inputs(), args->input(), ui);
        });
    created_ = std::make_shared<chain_drill_test::CreatedHandler>([this](const host::Ptr<host::Command>& cmd) {
      module = build_module();
      module->create_ui(cmd->commandInputs(), host_->application());
      cmd->okButtonText("Save and Close");
      cmd->execute()->add(execute_);
      cmd->inputChanged()->add(changed_);
    });
    definition->commandCreated()->add(created_);
  }
  void TearDown() override {
    command.reset();
    module.reset();
    store_.reset();
  }

  // A fresh module object, as each new dialog reloads it.
  std::shared_ptr<kelvane::material_editor::MaterialEditorModule> build_module() {
    const std::string dir = module_dir.empty() ? host_->addinDir() : module_dir;
    return std::make_shared<kelvane::material_editor::MaterialEditorModule>(
        host::ModuleInfo{"material_editor", dir + "/material_editor.so", dir});
  }

  // The store the module uses (loaded from the add-in folder).
  host::Ptr<kelvane::CuttingData> store() {
    if (!store_) {
      if (!host_->loader().hasPath(host_->addinDir())) host_->loader().appendPath(host_->addinDir());
      store_ = host::loader().loadAs<kelvane::CuttingData>("cutting_data");
    }
    return store_;
  }
  fs::path user_file() { return store()->USER_MATERIALS_PATH(); }
  void write_user_file(const std::string& text) {
    fs::create_directories(user_file().parent_path());
    std::ofstream(user_file(), std::ios::binary) << text;
  }
  std::string user_file_text() {
    std::ifstream in(user_file(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  json user_table() { return json::parse(user_file_text()); }

  void open() {
    command = ui->press(kCommandId);
    ASSERT_TRUE(command && command->isOpen());
  }
  template <class T>
  host::Ptr<T> input(const std::string& id) {
    auto found = host::as<T>(command->commandInputs()->itemById(id));
    EXPECT_TRUE(found) << id;
    return found;
  }
  host::Ptr<host::DropDownCommandInput> list() { return input<host::DropDownCommandInput>("materialList"); }
  std::vector<std::string> list_names() {
    std::vector<std::string> out;
    auto items = list()->listItems();
    for (size_t i = 0; i < items->count(); ++i) out.push_back(items->item(i)->name());
    return out;
  }
  // Chooses a preset in the list as the user does.
  void choose(const std::string& name) {
    auto names = list_names();
    auto at = std::find(names.begin(), names.end(), name);
    ASSERT_NE(at, names.end()) << name;
    sim::simulate_list_choice(list(), static_cast<size_t>(at - names.begin()));
  }
  void press(const char* button) { sim::simulate_button_press(input<host::BoolValueCommandInput>(button)); }
  void type(const char* id, const std::string& text) { input<host::StringValueCommandInput>(id)->value(text); }
  void set(const char* id, double value) { input<host::ValueCommandInput>(id)->value(value); }
  double value(const char* id) { return input<host::ValueCommandInput>(id)->value(); }
  std::string text(const char* id) { return input<host::StringValueCommandInput>(id)->value(); }
  std::string source() { return input<host::TextBoxCommandInput>("matSource")->text(); }

  std::vector<std::pair<std::string, std::string>> messages() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& m : ui->messages()) out.emplace_back(m.text, m.title);
    return out;
  }

  host::Ptr<sim::SimUserInterface> ui;
  std::shared_ptr<kelvane::material_editor::MaterialEditorModule> module;
  host::Ptr<sim::SimCommand> command;
  // The folder the module is built as living in; empty: the add-in folder, where the store is.
  std::string module_dir;

 private:
  host::Ptr<kelvane::CuttingData> store_;
  host::Ptr<chain_drill_test::ExecuteHandler> execute_;
  host::Ptr<chain_drill_test::ChangedHandler> changed_;
  host::Ptr<chain_drill_test::CreatedHandler> created_;
};

}  // namespace material_editor_test
