#pragma once
// Tool libraries in the host's JSON format, written where a test wants them (usually the host's local library
// folder), so every suite describes its tools the same way.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace support {

// One library entry, in millimetres.
struct ToolEntry {
  std::string type = "flat end mill";
  std::optional<double> diameter_mm;          // DC; absent writes a tool without a diameter
  int flutes = 2;                             // NOF
  std::string description;                    // empty: "<type> <number>"
  std::string product_id;                     // empty: none written
  std::optional<double> corner_radius_mm;     // RE
  std::optional<double> thread_pitch_mm;      // taps: their pitch; thread mills: the largest they cut
  double flute_length_mm = 20;                // LCF
  std::optional<double> body_length_mm = 30;  // LB
  double overall_length_mm = 60;              // OAL
};

// The entry as the host's library format writes it; `number` is its post-process number.
nlohmann::ordered_json toolJson(const ToolEntry& tool, int number);

// Writes the entries (already in the host's format) as a library at `path`, making its folders.
void writeToolLibraryJson(const std::filesystem::path& path, const std::vector<nlohmann::ordered_json>& entries);
// Writes the tools, numbered from 1 in order, as a library at `path`.
void writeToolLibrary(const std::filesystem::path& path, const std::vector<ToolEntry>& tools);
// The same under the host's local library folder; returns `relative`, the name the host opens it by.
std::string writeLocalToolLibrary(const std::string& relative, const std::vector<ToolEntry>& tools);

// The sample library "Orrimax Tools Library.json" under the local library folder as `relative`, every tool with
// `below_holder_mm` below its holder and flutes as long: for tests of what does not hang on a tool's length.
std::string writeLocalLongReachLibrary(const std::string& relative, double below_holder_mm = 150);

}  // namespace support
