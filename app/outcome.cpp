// How a command ended, for a script: the failure messages the add-in showed and the exit status.
#include <functional>
#include <iostream>

#include "app/driver.h"

namespace driver {

// Looks at the messages from index `from` on. A box is a failure unless it is a Yes/No question or
// matches an entry of successes, so with an empty list even a purely informative box counts.
size_t count_failure_messages(const sim::SimUserInterface& ui, size_t from, const std::vector<std::string>& successes) {
  size_t failures = 0;
  const auto& shown = ui.messages();
  for (size_t i = from; i < shown.size(); ++i) {
    const auto& m = shown[i];
    // A question the add-in asks (Yes/No) is no failure; neither is a command's own success box.
    if (m.buttons == host::MessageBoxButtonTypes::YesNoButtonType) continue;
    bool success = false;
    // The title must equal the entry, but the text need only contain it: "Success" also matches a
    // box whose text reads "Success: preset removed".
    for (const auto& s : successes) success = success || m.title == s || m.text.find(s) != std::string::npos;
    failures += success ? 0 : 1;
  }
  return failures;
}

// Counts operations at any folder depth. An item with "items" is a folder: it is walked, not
// counted. An operation without a "toolpath" entry is not counted either.
size_t count_invalid_toolpaths(const nlohmann::ordered_json& tree) {
  size_t invalid = 0;
  // A std::function, because the lambda has to call itself by name.
  std::function<void(const nlohmann::ordered_json&)> walk = [&](const nlohmann::ordered_json& items) {
    for (const auto& item : items) {
      if (item.contains("items"))
        walk(item["items"]);
      else if (item.value("toolpath", "") == "invalid")
        ++invalid;
    }
  };
  if (tree.contains("setups"))
    for (const auto& setup : tree["setups"]) walk(setup["items"]);
  return invalid;
}

// The order of the tests is the ranking: not completed outranks failure messages, which outrank
// invalid toolpaths. A command that did not complete and showed 2 failures returns
// kExitNotCompleted. The counts go to out, the reason to stderr.
int outcome_status(const std::string& command, bool completed, size_t failures, std::ostream& out,
                   std::optional<size_t> invalid_toolpaths) {
  out << "Failure messages: " << failures << "\n";
  // No value means the command does not report on toolpaths and the line is left out; a count of 0
  // is still printed.
  if (invalid_toolpaths) out << "Invalid toolpaths: " << *invalid_toolpaths << "\n";
  if (!completed) {
    std::cerr << "kelvane-sim " << command << ": the command did not complete (see the message boxes above)\n";
    return kExitNotCompleted;
  }
  if (failures > 0) {
    std::cerr << "kelvane-sim " << command << ": completed, but the add-in showed " << failures << " failure message"
              << (failures == 1 ? "" : "s") << " (see above)\n";
    return kExitCompletedWithFailures;
  }
  if (invalid_toolpaths.value_or(0) > 0) {
    std::cerr << "kelvane-sim " << command << ": completed, but " << *invalid_toolpaths << " toolpath"
              << (*invalid_toolpaths == 1 ? " is" : "s are") << " invalid (see above)\n";
    return kExitCompletedWithFailures;
  }
  return kExitClean;
}

}  // namespace driver
