// A started command deck in the shared setup host (no document yet), with the dialogs' helpers the command tests share:
// the add-in folder is one of the neighbour folders (the auxiliary stand-ins by default), the material store an
// in-process table the test sets, and the local tool library folder lives in the host's own APPDATA.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/run_inputs_json.h"
#include "host/sim/sim_host.h"
#include "store/cutting_data.h"
#include "tests/support/setup_host.h"
#include "tests/support/tool_library.h"
#include "ui/command_deck_module.h"

namespace deck_test {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// The merged material table as a test sets it.
class TableMaterials : public kelvane::CuttingData {
 public:
  explicit TableMaterials(json table)
      : CuttingData(host::ModuleInfo{"cutting_data", "", ""}), table_(std::move(table)) {}
  const std::string& APP_NAME() const override { return text_; }
  const std::string& USER_MATERIALS_FILE_NAME() const override { return text_; }
  const std::string& APP_DATA_DIR() const override { return text_; }
  const std::string& AGENT_DATA_FOLDER() const override { return text_; }
  const std::string& USER_MATERIALS_PATH() const override { return text_; }
  const std::optional<std::string>& HOME_DIR() const override { return home_; }
  const json& DEFAULT_MATERIAL_DB() const override { return table_; }
  json load_user_material_db() const override { return json::object(); }
  std::pair<bool, std::string> save_user_material_db(const json&) const override { return {false, ""}; }
  std::pair<bool, std::string> update_user_material_db(const std::function<bool(json&)>&) const override {
    return {false, ""};
  }
  json get_merged_material_db() const override { return table_; }
  json table_;

 private:
  std::string text_;
  std::optional<std::string> home_;
};

// Preview data as the scan writes it, from its JSON form.
inline kelvane::core::PreviewData preview(const json& value) {
  return kelvane::core::json_io::preview_from_json(value);
}

inline std::string neighbour_dir(const std::string& name) { return std::string(DECK_NEIGHBOUR_DIR) + "/" + name; }

// The deck finds its neighbours through its own folder alone, and lists only the libraries a test writes.
struct DialogDeck : support::SetupHost {
  explicit DialogDeck(const std::string& folder = "auxiliary")
      : SetupHost(support::bare_host_options()), dir(neighbour_dir(folder)) {
    deck = std::make_unique<kelvane::command_deck::CommandDeckModule>(
        host::ModuleInfo{"command_deck", dir + "/command_deck.so", dir});
    deck->start();
  }
  // Replaces the material store by a table (null: cutting_data missing).
  void materials(std::optional<json> table) {
    deck->materials_db = table ? std::make_shared<TableMaterials>(*table) : nullptr;
    deck->MATERIALS_AVAILABLE_ = table.has_value();
  }
  void add_library(const std::string& relative) const { support::writeToolLibrary(library_folder() / relative, {}); }
  host::Ptr<sim::SimCommand> press(const std::string& id) { return host().ui()->press(id); }
  host::Ptr<sim::SimCommand> open_main() { return press(kelvane::CommandDeck::COMMAND_ID_MAIN); }
  host::Ptr<host::CommandInput> input(const std::string& id) const {
    auto it = deck->_command_inputs.find(id);
    return it == deck->_command_inputs.end() ? nullptr : it->second;
  }
  host::Ptr<host::DropDownCommandInput> drop_down(const std::string& id) const {
    return host::as<host::DropDownCommandInput>(input(id));
  }
  // Fills a drop-down with items and selects one (none: -1), as the input handling does after a scan.
  void fill(const std::string& id, std::initializer_list<const char*> names, int selected = 0,
            bool visible = true) const {
    auto dd = drop_down(id);
    dd->listItems()->clear();
    int i = 0;
    for (const char* name : names) dd->listItems()->add(name, i++ == selected, "");
    dd->isVisible(visible);
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> texts;
    for (const auto& m : host().ui()->messages()) texts.push_back(m.text);
    return texts;
  }

  std::string dir;
  std::unique_ptr<kelvane::command_deck::CommandDeckModule> deck;
};

}  // namespace deck_test
