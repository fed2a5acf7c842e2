/*
 * Writes tool library files for tests. Described tools go through toolJson to become entries,
 * writeToolLibraryJson wraps these in a "data" array, and the local variant only chooses the
 * folder. The long reach library instead edits a copy of an existing sample.
 */
#include "tests/support/tool_library.h"

#include <fstream>

#include "host/sim/cam/cam_tools.h"

namespace support {

// Keys keep the order in which they are added here. An absent optional leaves its key out
// altogether rather than writing null or zero, and an empty description becomes, for example,
// "flat end mill 3" for number 3.
nlohmann::ordered_json toolJson(const ToolEntry& tool, int number) {
  nlohmann::ordered_json geometry = {{"NOF", tool.flutes}, {"LCF", tool.flute_length_mm}};
  if (tool.body_length_mm) geometry["LB"] = *tool.body_length_mm;
  geometry["OAL"] = tool.overall_length_mm;
  if (tool.diameter_mm) geometry["DC"] = *tool.diameter_mm;
  if (tool.corner_radius_mm) geometry["RE"] = *tool.corner_radius_mm;
  if (tool.thread_pitch_mm) geometry["thread-pitch"] = *tool.thread_pitch_mm;
  nlohmann::ordered_json entry = {
      {"type", tool.type},
      {"description", tool.description.empty() ? tool.type + " " + std::to_string(number) : tool.description}};
  if (!tool.product_id.empty()) entry["product-id"] = tool.product_id;
  entry["unit"] = "millimeters";
  entry["geometry"] = geometry;
  entry["post-process"] = {{"number", number}};
  return entry;
}

void writeToolLibraryJson(const std::filesystem::path& path, const std::vector<nlohmann::ordered_json>& entries) {
  // A bare file name has no parent path, and there is then no folder to make.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  // Made an array explicitly, so that an empty list of entries is still written as [] and not as
  // null.
  nlohmann::ordered_json data = nlohmann::ordered_json::array();
  for (const auto& entry : entries) data.push_back(entry);
  std::ofstream(path) << nlohmann::ordered_json{{"data", data}}.dump(1);
}

void writeToolLibrary(const std::filesystem::path& path, const std::vector<ToolEntry>& tools) {
  std::vector<nlohmann::ordered_json> entries;
  int number = 1;
  for (const auto& tool : tools) entries.push_back(toolJson(tool, number++));
  writeToolLibraryJson(path, entries);
}

std::string writeLocalToolLibrary(const std::string& relative, const std::vector<ToolEntry>& tools) {
  writeToolLibrary(std::filesystem::path(sim::localLibraryFolder()) / relative, tools);
  return relative;
}

std::string writeLocalLongReachLibrary(const std::string& relative, double below_holder_mm) {
  std::ifstream in(std::string(KELVANE_SAMPLE_LIBRARIES) + "/Orrimax Tools Library.json");
  auto library = nlohmann::ordered_json::parse(in);
  for (auto& tool : library["data"]) {
    // Body and flute length get the same value, so the flutes cover the whole length below the
    // holder; the other geometry stays as in the sample.
    tool["geometry"]["LB"] = below_holder_mm;
    tool["geometry"]["LCF"] = below_holder_mm;
  }
  const auto path = std::filesystem::path(sim::localLibraryFolder()) / relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << library.dump(1);
  return relative;
}

}  // namespace support
