// What a run leaves unmachined, and why: an agent that can make no operation for a feature (no tool of the
// library fits it, none reaches its depth) notes it here, and the run ends with one message listing them all.
#pragma once

#include <string>
#include <vector>

namespace kelvane::core {

class MachiningCore;

// One operation a feature did not get.
struct Unmachined {
  std::string operation;  // the operation's name: "Closed Pocket Floor Finish"
  std::string feature;    // which feature: "floor F12 at Z -10.00 mm"
  std::string reason;     // why: "no flat end mill fits its 5.72 mm"
};

// Adds the entry to the run's list (once: the same operation of the same feature for the same reason is one entry).
void note_unmachined(MachiningCore& core, Unmachined entry);

// The text of the run's closing message; empty for an empty list.
std::string unmachined_message(const std::vector<Unmachined>& entries);

}  // namespace kelvane::core
