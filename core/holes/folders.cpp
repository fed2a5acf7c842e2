/*
 * Finds or creates the setup folder that receives operations, and picks a drill for a given hole
 * size.
 */
#include <string>

#include "core/holes/hole_ops.h"
#include "core/holes/holes.h"
#include "core/shared/walk.h"

namespace kelvane::core::holes {

namespace {

// The host's folder name cleaning: colons become hyphens; parentheses and degree signs go.
std::string clean_folder_name(const std::string& name) {
  std::string out;
  for (char c : name) out += (c == ':') ? '-' : c;
  for (const std::string gone : {"(", ")", "°"}) {
    // The search resumes where the text was erased, so neighbouring marks go too. The marks are
    // strings because the degree sign takes more than one byte in UTF-8.
    for (size_t at = out.find(gone); at != std::string::npos; at = out.find(gone, at)) out.erase(at, gone.size());
  }
  return out;
}

}  // namespace

Ptr<host::Operations> _hole_get_folder(const Ptr<host::Setup>& setup, const std::string& folder_name) {
  Ptr<host::Operations> top;
  try {
    if (!setup) return nullptr;
    top = setup->operations();
    if (!top) return nullptr;
    // Cleaned before the comparison; otherwise an existing folder with a cleaned name would not
    // match and a second would be made.
    const std::string safe_name = clean_folder_name(folder_name);
    for (size_t i = 0; i < top->count(); ++i) {
      auto item = top->item(i);
      if (item && item->strategy() == "folder" && item->name() == safe_name) {
        if (auto folder = host::cast<host::CAMFolder>(item)) return folder->operations();
      }
    }
    const auto& input = require(top->createInput("folder"), "operation input");
    input->setDisplayName(safe_name);
    auto added = host::cast<host::CAMFolder>(top->add(input));
    if (added) return added->operations();
    return top;
  } catch (const std::exception&) {
    // Still null if the setup's operations were never obtained; otherwise the setup's own list
    // serves in place of a folder.
    return top;
  }
}

// Tries the exact diameter first, then the widest usable drill within the limit. For 0.65 cm with
// drills of 0.6 and 0.7, it returns 0.6, or 0.7 when max_cm is 0.7.
ToolChoice _drill_find_best_drill(const Ptr<host::ToolLibrary>& toolLib, double target_cm, std::optional<double> max_cm,
                                  const ToolTest& usable) {
  const double limit = max_cm.value_or(target_cm);
  // A library the host cannot query offers no drill: the caller then makes no drilling for that size.
  try {
    auto exact = detail::query_tools(toolLib, {{"tool_type", host::ValueInput::createByString("drill")},
                                               {"tool_diameter", host::ValueInput::createByReal(target_cm)}});
    for (const auto& tool : exact)
      if (!usable || usable(tool)) return {tool, target_cm};

    ToolChoice best;
    for (const auto& tool : detail::query_tools(toolLib, {{"tool_type", host::ValueInput::createByString("drill")}})) {
      auto d = detail::tool_real(tool, "tool_diameter");
      if (!d) continue;
      if (*d <= limit && *d > best.diameter_cm && (!usable || usable(tool))) best = {tool, *d};
    }
    if (best.tool) return best;
  } catch (const std::exception&) {
  }
  return {};
}

}  // namespace kelvane::core::holes
