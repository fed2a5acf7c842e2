// kelvane-sim run [PART]: the main job as a CAM programmer does it. Opens the part with a setup, starts the
// add-in, presses the main command, picks the material preset, the tool library and the cutting mode, presses
// OK in automatic mode, and prints the message boxes and the CAM tree the run left.
#include <filesystem>
#include <iostream>
#include <memory>

#include "app/custom_mode.h"
#include "app/driver.h"
#include "app/svg_picture.h"
#include "host/api/ui.h"
#include "ui/command_deck.h"

namespace driver {

namespace {
// Selects the item of that name in a drop-down of the dialog; a name it does not list is bad input.
void choose(const host::Ptr<host::CommandInputs>& inputs, const std::string& id, const std::string& option,
            const std::string& name) {
  auto dropDown = host::as<host::DropDownCommandInput>(inputs->itemById(id));
  if (!dropDown) throw UsageError("option " + option + ": the dialog offers no list for it");
  auto items = dropDown->listItems();
  std::string offered;
  for (size_t i = 0; i < items->count(); ++i) {
    if (items->item(i)->name() == name) {
      items->item(i)->isSelected(true);
      return;
    }
    offered += "\n  " + items->item(i)->name();
  }
  throw UsageError("option " + option + ": no '" + name + "' in the dialog; it offers:" + offered);
}

std::string selected(const host::Ptr<host::CommandInputs>& inputs, const std::string& id) {
  auto dropDown = host::as<host::DropDownCommandInput>(inputs->itemById(id));
  auto item = dropDown ? dropDown->selectedItem() : nullptr;
  return item ? item->name() : "(none)";
}

bool completed(const sim::SimUserInterface& ui) {
  for (const auto& m : ui.messages())
    if (m.text.find("Kelvane Completed!") != std::string::npos) return true;
  return false;
}
}  // namespace

int run_run(const Args& args) {
  PartOptions part;
  std::map<std::string, std::string> values;
  Args hostArgs =
      parse_part_options(args, part, {"--material", "--library", "--cutting-mode", "--custom", "--svg"}, values);
  HostOptions options;
  parse_host_options(hostArgs, options);
  if (values.count("--cutting-mode") && values["--cutting-mode"] != "hem" && values["--cutting-mode"] != "standard")
    throw UsageError("option --cutting-mode is hem or standard, not '" + values["--cutting-mode"] + "'");
  if (!values.count("--library")) values["--library"] = "Orrimax Tools Library.json";
  std::optional<nlohmann::ordered_json> choices;
  if (values.count("--custom")) choices = read_choices(values["--custom"]);
  check_tool_library_size(options, values["--library"]);

  auto owned = std::make_unique<PartSession>(options, part, std::cout);
  PartSession& session = *owned;
  session.entry->run({});
  auto dialog = session.host.ui()->press(kelvane::CommandDeck::COMMAND_ID_MAIN);
  auto inputs = dialog->commandInputs();
  if (values.count("--material")) choose(inputs, "materialPreset", "--material", values["--material"]);
  choose(inputs, "toolLibrary", "--library", values["--library"]);
  if (values["--cutting-mode"] == "standard") choose(inputs, "cuttingMode", "--cutting-mode", "Standard");
  if (choices) {
    CustomDialog custom{dialog};
    custom.scan();
    apply_choices(custom, *choices, std::cout);
  }
  std::cout << "Main dialog: material " << selected(inputs, "materialPreset") << ", library "
            << selected(inputs, "toolLibrary") << ", mode " << selected(inputs, "agentMode") << ", cutting "
            << selected(inputs, "cuttingMode") << "\nOK pressed.\n";
  const size_t shownBefore = session.host.ui()->messages().size();
  dialog->pressOK();
  const auto tree = session.print_cam_tree(std::cout, part.json);
  if (values.count("--svg"))
    write_svg(values["--svg"], session.setup, operation_families(session.setup), operation_toolpaths(session.setup),
              "program of " + std::filesystem::path(part.part).filename().string());
  const bool done = completed(*session.host.ui());
  const size_t failures = count_failure_messages(*session.host.ui(), shownBefore, {"Kelvane Completed!"});
  session.entry->stop({});
  const int status = outcome_status("run", done, failures, std::cout, count_invalid_toolpaths(tree));
  end_session(std::move(owned));
  return status;
}

}  // namespace driver
