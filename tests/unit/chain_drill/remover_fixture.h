// The shared setup host for the Remover: a built part in an active setup, tool libraries written into the local
// library folder (no sample library), and the Remover command wired as the command layer wires it (module
// reloaded on each new dialog, create_ui, input changes forwarded, OK to handle_execute).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/chain_drill/chain_drill_module.h"
#include "common/json_text.h"
#include "host/api/brep.h"
#include "host/api/ui.h"
#include "host/sim/cam/cam_product.h"
#include "host/sim/cam/cam_tools.h"
#include "host/sim/sim_host.h"
#include "tests/support/part_builder.h"
#include "tests/support/setup_host.h"
#include "tests/support/tool_library.h"
#include "tests/unit/chain_drill/command_handlers.h"

namespace chain_drill_test {

namespace fs = std::filesystem;
using json = kelvane::ordered_json;

// One tool entry of the host's library format, in millimetres, its description as given (also an empty one).
inline json tool_entry(const std::string& type, const std::string& description, double diameter_mm) {
  support::ToolEntry tool;
  tool.type = type;
  tool.diameter_mm = diameter_mm;
  tool.body_length_mm = std::nullopt;
  json e = support::toolJson(tool, 1);
  e["description"] = description;
  return e;
}

// The straight and circular edges of a built part, picked by where they lie (mm).
inline std::vector<host::Ptr<host::BRepEdge>> edges_where(const support::Part& part,
                                                          const std::function<bool(const host::Point3D&)>& mid_mm) {
  std::vector<host::Ptr<host::BRepEdge>> out;
  for (const auto& e : part.body->edges()) {
    auto p = e->pointOnEdge();
    if (mid_mm(host::Point3D::create(p.x * 10, p.y * 10, p.z * 10))) out.push_back(e);
  }
  return out;
}

// Unsets APPDATA for its life.
class ScopedAppData {
 public:
  ScopedAppData() {
    if (const char* v = std::getenv("APPDATA")) old_ = v;
    ::unsetenv("APPDATA");
  }
  ~ScopedAppData() {
    if (!old_.empty()) ::setenv("APPDATA", old_.c_str(), 1);
  }
  ScopedAppData(const ScopedAppData&) = delete;
  ScopedAppData& operator=(const ScopedAppData&) = delete;

 private:
  std::string old_;
};

class RemoverHost : public ::testing::Test, public support::SetupHost {
 protected:
  static constexpr const char* kCommandId = "kelvaneRemover";

  // The dialog lists every library in the local folder: only the ones a test writes are there. The module's
  // neighbours are found through the folder it is built as living in, never along the host's own path.
  RemoverHost() : SetupHost(support::bare_host_options()) {}

  void SetUp() override {
    ui = host_->ui();
    sim::installCamManager();
    auto definition = ui->commandDefinitions()->addButtonDefinition(kCommandId, "Remover", "");
    execute_ = std::make_shared<ExecuteHandler>([this](const host::Ptr<host::Command>& command) {
      return module->handle_execute(command->commandInputs(), ui);
    });
    changed_ = std::make_shared<ChangedHandler>([this](const host::Ptr<host::InputChangedEventArgs>& args) {
      module->handle_input_changed(args->inputs(), args->input(), ui);
    });
    created_ = std::make_shared<CreatedHandler>([this](const host::Ptr<host::Command>& command) {
      module = build_module();
      module->create_ui(command->commandInputs(), host_->application());
      command->execute()->add(execute_);
      command->inputChanged()->add(changed_);
    });
    definition->commandCreated()->add(created_);
  }
  void TearDown() override { module.reset(); }

  // A fresh module object, as each new dialog reloads it.
  std::shared_ptr<kelvane::chain_drill::ChainDrillModule> build_module() {
    const std::string dir = module_dir.empty() ? host_->addinDir() : module_dir;
    return std::make_shared<kelvane::chain_drill::ChainDrillModule>(
        host::ModuleInfo{"chain_drill", dir + "/chain_drill.so", dir});
  }

  void write_library(const std::string& relative, const std::vector<json>& tools) {
    std::vector<nlohmann::ordered_json> entries;
    for (const auto& t : tools) entries.push_back(t);
    support::writeToolLibraryJson(library_folder() / relative, entries);
  }

  // The part in the active document and one setup over it (Z up unless told).
  void make_part(const support::PartBuilder& builder, sim::SetupOptions options = {}) {
    SetupHost::open(builder.build(), options);
  }

  host::Ptr<sim::SimCommand> open() {
    auto command = ui->press(kCommandId);
    EXPECT_TRUE(command && command->isOpen());
    return command;
  }
  template <class T>
  static host::Ptr<T> input(const host::Ptr<sim::SimCommand>& command, const std::string& id) {
    auto found = host::as<T>(command->commandInputs()->itemById(id));
    EXPECT_TRUE(found) << id;
    return found;
  }
  static std::vector<std::string> items(const host::Ptr<host::DropDownCommandInput>& drop_down) {
    std::vector<std::string> out;
    auto list = drop_down->listItems();
    for (size_t i = 0; i < list->count(); ++i) out.push_back(list->item(i)->name());
    return out;
  }
  static std::string selected(const host::Ptr<host::DropDownCommandInput>& drop_down) {
    auto item = drop_down->selectedItem();
    return item ? item->name() : "<none>";
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& m : ui->messages()) out.push_back(m.text);
    return out;
  }
  std::vector<host::Ptr<host::Operation>> operations() const {
    std::vector<host::Ptr<host::Operation>> out;
    auto all = setup_->allOperations();
    for (size_t i = 0; i < all->count(); ++i)
      if (auto op = host::cast<host::Operation>(all->item(i))) out.push_back(op);
    return out;
  }
  static std::string expr(const host::Ptr<host::OperationBase>& op, const std::string& name) {
    auto p = op->parameters()->itemByName(name);
    return p ? p->expression() : "<none>";
  }
  size_t sketch_count() const { return part_.design->rootComponent()->sketches()->count(); }

  host::Ptr<sim::SimUserInterface> ui;
  std::shared_ptr<kelvane::chain_drill::ChainDrillModule> module;
  // The folder the module is built as living in; empty: the add-in folder, where its neighbours are.
  std::string module_dir;

 private:
  host::Ptr<ExecuteHandler> execute_;
  host::Ptr<ChangedHandler> changed_;
  host::Ptr<CreatedHandler> created_;
};

}  // namespace chain_drill_test
