// The records a run takes from the main dialog: the operation families of a custom-mode run, the hole
// families' diameter ranges and the tools chosen per feature group. Both command_deck and machining_core
// include this header; the records cross between them as they are, JSON only at the edges
// (core/run_inputs_json.h).
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kelvane::core {

// ---- operation families of a custom-mode run

enum class OperationFamily {
  Roughing,
  Pocket,
  ThroughPocket,
  Apocket,
  Finishing,
  Bore,
  Drilling,
  Predrill,
  Tapping,
  ThreadMill,
  ChamferHole,
  Rough3d,
  Finish3d,
};

// The families chosen in custom mode; a run without a set (automatic mode) runs every family.
using OperationFamilies = std::set<OperationFamily>;

// ---- diameter ranges of the hole families

// A hole family's diameter range chosen in the dialog (mm; nominal thread sizes for tapping and thread milling).
struct DiameterLimits {
  std::optional<double> min;
  std::optional<double> max;
  bool operator==(const DiameterLimits&) const = default;
};

// Keys of the hole families in the diameter limits; each spelled here once.
namespace limit_keys {
inline constexpr const char* BORE = "bore";
inline constexpr const char* DRILLING = "drilling";
inline constexpr const char* PREDRILL = "predrill";
inline constexpr const char* TAPPING = "tapping";
inline constexpr const char* THREADMILL = "threadmill";
}  // namespace limit_keys

// By limit_keys; a family without an entry is not limited.
using DiameterLimitMap = std::map<std::string, DiameterLimits>;

// ---- tools chosen per feature group (custom mode)
// Tools travel as tool display names ("D6.0mm"); every reader looks a name up again in its own tool list and
// falls back to its own choice when the name is absent, empty or finds nothing. Every entry carries the row
// number of the dialog row it came from (`index`), so a reader matching by row finds the row's group even when
// rows before it chose nothing.

// A blind pocket row: matched by the floors of the group the row showed; by its height and closedness only when
// it names none.
struct PocketToolChoice {
  std::optional<std::string> rough, floor, wall;
  std::optional<double> z_mm;  // absent: the row matches no group by height
  bool is_closed = true;
  int index = 0;
  std::vector<std::string> entity_tokens = {};  // the row's floors
  bool operator==(const PocketToolChoice&) const = default;
};

// A through-pocket row: matched by position.
struct ThroughToolChoice {
  std::optional<std::string> rough, wall;
  int index = 0;
  bool operator==(const ThroughToolChoice&) const = default;
};

// A special-pocket row: matched by its floor height.
struct ApocketToolChoice {
  std::optional<std::string> rough, wall, floor;
  double z_mm = 0.0;
  int index = 0;
  bool operator==(const ApocketToolChoice&) const = default;
};

// A row of a group list keyed by a height (island floors, open pockets, over-island groups, finishing floors).
struct ZToolChoice {
  double z_mm = 0.0;
  std::string tool;
  int index = 0;
  // Open-pocket rows: the floors of the pocket row's group, by which the rough agent finds its pockets (by
  // height only when there are none).
  std::vector<std::string> entity_tokens = {};
  bool operator==(const ZToolChoice&) const = default;
};

// An island finishing row: matched by the faces of the island group the row showed, else by its row number
// (the island scan's group order) at that total height; the gap is carried, not read.
struct IslandToolChoice {
  double height_mm = 0.0;
  std::optional<double> gap_mm;  // absent: the preview group had none ("no gap", 99999)
  std::string tool;
  int index = 0;
  std::vector<std::string> entity_tokens = {};  // the faces of the row's island group
  bool operator==(const IslandToolChoice&) const = default;
};

// A 3D group row: matched by the faces of the group the row showed, by its row number when it names none.
struct IndexedToolChoice {
  int index = 0;
  std::string tool;
  std::vector<std::string> entity_tokens = {};  // none: the row is matched by its number
  bool operator==(const IndexedToolChoice&) const = default;
};

struct RoughToolOverrides {
  std::optional<std::string> profile_tool;
  std::vector<ZToolChoice> island_tools;  // by position in the agent's island floor list
  std::vector<ZToolChoice> open_pocket_tools;
  std::vector<ZToolChoice> over_island_tools;
  bool operator==(const RoughToolOverrides&) const = default;
};

struct FinishToolOverrides {
  std::vector<ZToolChoice> floor_tools;  // by row number in the agent's floor list
  std::vector<IslandToolChoice> island_tools;
  std::optional<std::string> profile_tool;
  std::vector<ZToolChoice> over_island_tools;
  bool empty() const {
    return floor_tools.empty() && island_tools.empty() && !profile_tool && over_island_tools.empty();
  }
  bool operator==(const FinishToolOverrides&) const = default;
};

struct ToolOverrides3d {
  std::optional<std::string> rough_tool;
  std::vector<IndexedToolChoice> blend_tools, scallop_tools, contour_tools, parallel_tools;
  bool operator==(const ToolOverrides3d&) const = default;
};

// One typed section per family.
struct ToolOverrides {
  std::vector<PocketToolChoice> pocket;
  std::vector<ThroughToolChoice> through;
  std::vector<ApocketToolChoice> apocket;
  RoughToolOverrides rough;
  FinishToolOverrides finish;
  std::optional<ToolOverrides3d> surface_3d;  // only when the preview listed 3D groups
  bool operator==(const ToolOverrides&) const = default;
};

}  // namespace kelvane::core
