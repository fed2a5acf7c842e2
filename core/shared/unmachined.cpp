#include "core/shared/unmachined.h"

#include <algorithm>

#include "core/core_module.h"

namespace kelvane::core {

void note_unmachined(MachiningCore& core, Unmachined entry) {
  auto& list = core.UNMACHINED;
  const bool known = std::any_of(list.begin(), list.end(), [&](const Unmachined& u) {
    return u.operation == entry.operation && u.feature == entry.feature && u.reason == entry.reason;
  });
  if (!known) list.push_back(std::move(entry));
}

std::string unmachined_message(const std::vector<Unmachined>& entries) {
  if (entries.empty()) return {};
  std::string text = "\u26a0\ufe0f Left unmachined (" + std::to_string(entries.size()) + "):\n";
  for (const auto& e : entries) text += "\n\u2022 " + e.operation + ", " + e.feature + ": " + e.reason;
  return text;
}

}  // namespace kelvane::core
