// The run's records as JSON, for the edges only: the driver's files and printouts and the tests. Writers keep
// the keys in the order the dialog and the preview write them; readers check every value's type and throw
// std::invalid_argument for a record of the wrong shape.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/preview_data.h"
#include "core/run_inputs.h"

namespace kelvane::core::json_io {

using json = nlohmann::ordered_json;

// ---- operation families

// The families by their keys in the run's configuration, in the order the dialog writes them.
inline constexpr std::array<std::pair<OperationFamily, const char*>, 13> kFamilyKeys{{
    {OperationFamily::Roughing, "roughing"},
    {OperationFamily::Pocket, "pocket"},
    {OperationFamily::ThroughPocket, "through_pocket"},
    {OperationFamily::Apocket, "apocket"},
    {OperationFamily::Finishing, "finishing"},
    {OperationFamily::Bore, "bore"},
    {OperationFamily::Drilling, "drilling"},
    {OperationFamily::Predrill, "predrill"},
    {OperationFamily::Tapping, "tapping"},
    {OperationFamily::ThreadMill, "thread_mill"},
    {OperationFamily::ChamferHole, "chamfer_hole"},
    {OperationFamily::Rough3d, "3d_rough"},
    {OperationFamily::Finish3d, "3d_finish"},
}};

// Every family with its flag.
inline json to_json(const OperationFamilies& families) {
  // Walks the key table rather than the set, so unchosen families are written as false and the
  // output keeps the table's order, since ordered_json keeps insertion order. A family added to
  // the enum but not to the table would be neither written here nor read back.
  json out = json::object();
  for (const auto& [family, key] : kFamilyKeys) out[key] = families.count(family) != 0;
  return out;
}

// A flag as a caller may write it: true, a non-zero number or a non-empty value.
inline bool truthy(const json& value) {
  // Booleans and numbers have to be settled before the last line: empty() reports false for both,
  // so a stored false or 0 would otherwise count as chosen.
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0.0;
  if (value.is_null()) return false;
  return !value.empty();
}

// A configuration map: a family is chosen by its flag; a family the map does not name counts as chosen, except
// the special pockets, which run only when asked for. A value that is not a map chooses only those.
inline OperationFamilies operation_families_from_json(const json& config) {
  // Starts from an empty set and decides each table entry on its own. For example {"pocket":
  // false} gives 11 of the 13 families: Pocket is switched off and Apocket was not asked for. Keys
  // outside the table are ignored.
  OperationFamilies out;
  for (const auto& [family, key] : kFamilyKeys) {
    // The answer for a family the configuration does not name: true for every family but Apocket.
    const bool missing = family != OperationFamily::Apocket;
    bool on = missing;
    if (config.is_object()) {
      // A key that is present overrides the default even when its value is null, which truthy
      // reads as false. So {"bore": null} drops Bore, while leaving the key out keeps it.
      if (auto it = config.find(key); it != config.end()) on = truthy(*it);
    }
    if (on) out.insert(family);
  }
  return out;
}

// ---- diameter limits

inline json to_json(const DiameterLimitMap& limits) {
  // The limits are a std::map, so families come out sorted by key, not in dialog order. Both
  // bounds are written for every entry, null standing for an open side.
  json out = json::object();
  for (const auto& [family, l] : limits) {
    json entry = json::object();
    entry["min"] = l.min ? json(*l.min) : json(nullptr);
    entry["max"] = l.max ? json(*l.max) : json(nullptr);
    out[family] = std::move(entry);
  }
  return out;
}

// Bounds that are not numbers are absent; a value that is not a map limits nothing.
inline DiameterLimitMap diameter_limits_from_json(const json& limits) {
  DiameterLimitMap out;
  if (!limits.is_object()) return out;
  // Keys are taken as they come, without a check against limit_keys, and min is not compared with
  // max.
  for (const auto& [key, bounds] : limits.items()) {
    DiameterLimits l;
    // Bounds of the wrong shape do not throw here, unlike in the record readers below. {"bore": 5}
    // still yields an entry for bore, with both sides open, which limits as little as having no
    // entry.
    if (bounds.is_object()) {
      // The is_number test also turns away the null that to_json writes for an open side, so an
      // absent bound survives a round trip. Whole numbers are accepted and become doubles.
      if (auto it = bounds.find("min"); it != bounds.end() && it->is_number()) l.min = it->get<double>();
      if (auto it = bounds.find("max"); it != bounds.end() && it->is_number()) l.max = it->get<double>();
    }
    out[key] = l;
  }
  return out;
}

// ---- small readers

namespace detail {

// An absent name becomes null so that the key stays in the record. An empty name stays an empty
// text and reads back as present but empty, so the two remain distinct.
inline json name_or_null(const std::optional<std::string>& name) { return name ? json(*name) : json(nullptr); }
inline json number_or_null(const std::optional<double>& v) { return v ? json(*v) : json(nullptr); }

// Hands back the reference it was given, so the element checked must outlive the result; the
// readers bind it inside the loop that holds the list. The text in what begins the error message,
// as in "a tool choice is not a record".
inline const json& record(const json& value, const char* what) {
  if (!value.is_object()) throw std::invalid_argument(std::string(what) + " is not a record");
  return value;
}

// A list member; absent or null reads as empty.
inline json list(const json& parent, const char* key) {
  // A parent that is not a map counts as one without the key. The result is a copy, which lets
  // callers loop straight over the returned value: a range-for keeps it alive until the loop ends.
  if (!parent.is_object()) return json::array();
  auto it = parent.find(key);
  if (it == parent.end() || it->is_null()) return json::array();
  if (!it->is_array()) throw std::invalid_argument(std::string("'") + key + "' is not a list");
  return *it;
}

// The counterpart of list for nested sections. A missing or null section comes back as an empty
// map, so the member readers then find nothing and every field of the section takes its default;
// another kind of value throws.
inline json map(const json& parent, const char* key) {
  if (!parent.is_object()) return json::object();
  auto it = parent.find(key);
  if (it == parent.end() || it->is_null()) return json::object();
  if (!it->is_object()) throw std::invalid_argument(std::string("'") + key + "' is not a map");
  return *it;
}

// A text member; anything but text reads as absent.
inline std::optional<std::string> text(const json& r, const char* key) {
  // Tool names pass through here, so a name of the wrong type is dropped without an error, whereas
  // number, flag and list throw.
  if (auto it = r.find(key); it != r.end() && it->is_string()) return it->get<std::string>();
  return std::nullopt;
}
// With the default fallback a missing text and an empty one give the same result; use text where
// the difference matters.
inline std::string text_or(const json& r, const char* key, std::string fallback = {}) {
  return text(r, key).value_or(std::move(fallback));
}

// A number member; absent or null reads as absent, anything else of another kind is an error.
inline std::optional<double> number(const json& r, const char* key) {
  // Null has to be tested before the type, because number_or_null writes it for an absent value
  // and it must not be reported as an error.
  auto it = r.find(key);
  if (it == r.end() || it->is_null()) return std::nullopt;
  if (!it->is_number()) throw std::invalid_argument(std::string("'") + key + "' is not a number");
  return it->get<double>();
}

// Keeps three states: true, false and not given. The caller picks the default, such as true for
// is_closed in a pocket choice and false for has_pockets. Stricter than truthy, since a text or a
// list throws here.
inline std::optional<bool> flag(const json& r, const char* key) {
  auto it = r.find(key);
  if (it == r.end() || it->is_null()) return std::nullopt;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0.0;
  throw std::invalid_argument(std::string("'") + key + "' is not a flag");
}

// Only a number stored as an integer is taken: 2 is read, while 2.0 or "2" gives the fallback
// without an error.
inline int integer_or(const json& r, const char* key, int fallback) {
  if (auto it = r.find(key); it != r.end() && it->is_number_integer()) return it->get<int>();
  return fallback;
}

// Elements that are not text are skipped, so ["a", 5, "b"] gives two entries and later ones move
// up. A member that is not a list still throws, through list.
inline std::vector<std::string> texts(const json& parent, const char* key) {
  std::vector<std::string> out;
  for (const auto& t : list(parent, key))
    if (t.is_string()) out.push_back(t.get<std::string>());
  return out;
}

// Starting from an explicit array makes an empty vector come out as []; a default-constructed json
// would stay null.
inline json texts_json(const std::vector<std::string>& v) {
  json out = json::array();
  for (const auto& t : v) out.push_back(t);
  return out;
}

// Turns each item into JSON through f and keeps the vector's order. That order matters to the
// reader, which numbers entries by position when they carry no index of their own.
template <class T, class F>
json list_json(const std::vector<T>& v, F f) {
  json out = json::array();
  for (const auto& item : v) out.push_back(f(item));
  return out;
}

}  // namespace detail

// ---- tool overrides

inline json to_json(const ToolOverrides& o) {
  using namespace detail;
  // The counterpart of tool_overrides_from_json, so a key changed here has to be changed there
  // too. Every section is written even when it holds nothing, except "3d", whose presence itself
  // carries meaning.
  json result = json::object();
  result["pocket"] = list_json(o.pocket, [](const PocketToolChoice& e) {
    json j = json::object();
    j["rough"] = name_or_null(e.rough);
    j["floor"] = name_or_null(e.floor);
    j["wall"] = name_or_null(e.wall);
    // Null keeps "no height" apart from a height of 0; a pocket row without a height must not
    // match a group lying at 0.
    j["z_mm"] = number_or_null(e.z_mm);
    j["is_closed"] = e.is_closed;
    j["index"] = e.index;
    // Written only when there are tokens. The reader turns a missing key into an empty vector, so
    // nothing is lost, and the row is then matched by its height and closedness.
    if (!e.entity_tokens.empty()) j["entity_tokens"] = texts_json(e.entity_tokens);
    return j;
  });
  result["through"] = list_json(o.through, [](const ThroughToolChoice& e) {
    json j = json::object();
    j["rough"] = name_or_null(e.rough);
    j["wall"] = name_or_null(e.wall);
    j["index"] = e.index;
    return j;
  });
  result["bore"] = json::array();  // no reader: bores take their own tools
  result["apocket"] = list_json(o.apocket, [](const ApocketToolChoice& e) {
    json j = json::object();
    j["rough"] = name_or_null(e.rough);
    j["wall"] = name_or_null(e.wall);
    j["floor"] = name_or_null(e.floor);
    j["z_mm"] = e.z_mm;
    j["index"] = e.index;
    return j;
  });
  // Shared by the five height-keyed lists: three in the rough section and two in the finish
  // section. z_tool_choices_from_json reads all five back, so their layouts have to stay alike.
  const auto z_tools = [](const std::vector<ZToolChoice>& v) {
    return list_json(v, [](const ZToolChoice& e) {
      json j = json::object();
      j["z_mm"] = e.z_mm;
      j["tool"] = e.tool;
      j["index"] = e.index;
      if (!e.entity_tokens.empty()) j["entity_tokens"] = texts_json(e.entity_tokens);
      return j;
    });
  };
  json rough = json::object();
  rough["profile_tool"] = name_or_null(o.rough.profile_tool);
  rough["island_tools"] = z_tools(o.rough.island_tools);
  rough["open_pocket_tools"] = z_tools(o.rough.open_pocket_tools);
  rough["over_island_tools"] = z_tools(o.rough.over_island_tools);
  result["rough"] = std::move(rough);
  json finish = json::object();
  finish["floor_tools"] = z_tools(o.finish.floor_tools);
  finish["island_tools"] = list_json(o.finish.island_tools, [](const IslandToolChoice& e) {
    json j = json::object();
    j["height_mm"] = e.height_mm;
    j["gap_mm"] = e.gap_mm ? json(*e.gap_mm) : json(99999);
    j["tool"] = e.tool;
    j["index"] = e.index;
    if (!e.entity_tokens.empty()) j["entity_tokens"] = texts_json(e.entity_tokens);
    return j;
  });
  finish["profile_tool"] = name_or_null(o.finish.profile_tool);
  finish["over_island_tools"] = z_tools(o.finish.over_island_tools);
  result["finish"] = std::move(finish);
  // An engaged section is written even if no tool was chosen in it, as a null rough_tool and four
  // empty lists. The reader then engages it again, while a missing key leaves it absent.
  if (o.surface_3d) {
    const auto indexed = [](const std::vector<IndexedToolChoice>& v) {
      return list_json(v, [](const IndexedToolChoice& e) {
        json j = json::object();
        j["index"] = e.index;
        j["tool"] = e.tool;
        if (!e.entity_tokens.empty()) j["entity_tokens"] = texts_json(e.entity_tokens);
        return j;
      });
    };
    json d = json::object();
    d["rough_tool"] = name_or_null(o.surface_3d->rough_tool);
    d["blend_tools"] = indexed(o.surface_3d->blend_tools);
    d["scallop_tools"] = indexed(o.surface_3d->scallop_tools);
    d["contour_tools"] = indexed(o.surface_3d->contour_tools);
    d["parallel_tools"] = indexed(o.surface_3d->parallel_tools);
    result["3d"] = std::move(d);
  }
  return result;
}

// Entries of a height-keyed list; an entry without `index` takes its position, one without `z_mm` 0.
inline std::vector<ZToolChoice> z_tool_choices_from_json(const json& list_value) {
  using namespace detail;
  // Takes the list itself, not its parent. Null means no choices; any other value that is not a
  // list throws, as does a list element that is not a map.
  std::vector<ZToolChoice> out;
  if (list_value.is_null()) return out;
  if (!list_value.is_array()) throw std::invalid_argument("the tool choices are not a list");
  // Counts every entry, including those with an index of their own, so the fallback is the true
  // position: entries with index 5 and without index give 5 and 1. Nothing prevents two entries
  // from ending up with the same index.
  int i = 0;
  for (const auto& e : list_value) {
    const json& r = record(e, "a tool choice");
    // The values fill ZToolChoice in the order its members are declared, so reordering the struct
    // means reordering this list. A missing tool becomes an empty name, which readers treat as no
    // choice.
    out.push_back(
        {number(r, "z_mm").value_or(0.0), text_or(r, "tool"), integer_or(r, "index", i), texts(r, "entity_tokens")});
    ++i;
  }
  return out;
}

namespace detail {

// Expects the array that detail::list returns and does not test the container itself, only its
// elements. Index fallback and empty tool names work as in z_tool_choices_from_json.
inline std::vector<IndexedToolChoice> indexed_tools_from(const json& list_value) {
  std::vector<IndexedToolChoice> out;
  int i = 0;
  for (const auto& e : list_value) {
    const json& r = record(e, "a tool choice");
    out.push_back({integer_or(r, "index", i), text_or(r, "tool"), texts(r, "entity_tokens")});
    ++i;
  }
  return out;
}

}  // namespace detail

// A tool overrides map as the dialog writes it; a section it lacks is empty, a value that is not a map none.
inline ToolOverrides tool_overrides_from_json(const json& value) {
  using namespace detail;
  // Everything starts empty and is filled section by section. A malformed record in any of them
  // throws out of the function, so the caller never receives a half-read result.
  ToolOverrides o;
  if (!value.is_object()) return o;
  int i = 0;
  for (const auto& e : list(value, "pocket")) {
    const json& r = record(e, "a pocket tool choice");
    PocketToolChoice c;
    c.rough = text(r, "rough");
    c.floor = text(r, "floor");
    c.wall = text(r, "wall");
    // Stays optional here, while the special-pocket rows below fall back to 0, because a blind
    // pocket row without a height must match no group by height.
    c.z_mm = number(r, "z_mm");
    c.is_closed = flag(r, "is_closed").value_or(true);
    // The increment happens for every row, whether or not the fallback is used. Three rows of
    // which only the second carries an index, say 7, become 0, 7 and 2.
    c.index = integer_or(r, "index", i++);
    c.entity_tokens = texts(r, "entity_tokens");
    o.pocket.push_back(std::move(c));
  }
  // Each section numbers its own rows from 0, so the counter is reset before each list that falls
  // back on it.
  i = 0;
  for (const auto& e : list(value, "through")) {
    const json& r = record(e, "a through-pocket tool choice");
    o.through.push_back({text(r, "rough"), text(r, "wall"), integer_or(r, "index", i++)});
  }
  i = 0;
  for (const auto& e : list(value, "apocket")) {
    const json& r = record(e, "a special-pocket tool choice");
    // Members are given by position: rough, wall, floor. The pocket record declares floor before
    // wall, so the two lists cannot be copied from one another; both orders compile, as the types
    // are the same.
    o.apocket.push_back({text(r, "rough"), text(r, "wall"), text(r, "floor"), number(r, "z_mm").value_or(0.0),
                         integer_or(r, "index", i++)});
  }
  // A private copy of the section, or an empty map when there is none, in which case the tool name
  // stays absent and the three lists stay empty.
  const json rough = map(value, "rough");
  o.rough.profile_tool = text(rough, "profile_tool");
  o.rough.island_tools = z_tool_choices_from_json(list(rough, "island_tools"));
  o.rough.open_pocket_tools = z_tool_choices_from_json(list(rough, "open_pocket_tools"));
  o.rough.over_island_tools = z_tool_choices_from_json(list(rough, "over_island_tools"));
  const json finish = map(value, "finish");
  o.finish.floor_tools = z_tool_choices_from_json(list(finish, "floor_tools"));
  i = 0;
  for (const auto& e : list(finish, "island_tools")) {
    const json& r = record(e, "an island tool choice");
    // A missing height becomes 0, while a missing or null gap stays absent.
    o.finish.island_tools.push_back({number(r, "height_mm").value_or(0.0), number(r, "gap_mm"), text_or(r, "tool"),
                                     integer_or(r, "index", i++), texts(r, "entity_tokens")});
  }
  o.finish.profile_tool = text(finish, "profile_tool");
  o.finish.over_island_tools = z_tool_choices_from_json(list(finish, "over_island_tools"));
  // Looked up directly instead of through map, so a "3d" value that is not a map is ignored rather
  // than reported. An empty map does engage the section here, unlike in preview_from_json.
  if (auto it = value.find("3d"); it != value.end() && it->is_object()) {
    ToolOverrides3d d;
    d.rough_tool = text(*it, "rough_tool");
    d.blend_tools = indexed_tools_from(list(*it, "blend_tools"));
    d.scallop_tools = indexed_tools_from(list(*it, "scallop_tools"));
    d.contour_tools = indexed_tools_from(list(*it, "contour_tools"));
    d.parallel_tools = indexed_tools_from(list(*it, "parallel_tools"));
    o.surface_3d = std::move(d);
  }
  return o;
}

// ---- preview data

inline json to_json(const PreviewData& p) {
  using namespace detail;
  json out = json::object();
  // A failed preview is written as its error alone; whatever else the record holds is left out,
  // and reading it back gives defaults for the rest.
  if (p.error) {
    out["error"] = *p.error;
    return out;
  }
  // Serves both the closed and the open pocket groups, which share one record type.
  const auto pocket_group = [](const PocketGroup& g) {
    json j = json::object();
    j["z_mm"] = number_or_null(g.z_mm);
    // Null stands for closedness not known, and flag reads it back as absent rather than false.
    j["is_closed"] = g.is_closed ? json(*g.is_closed) : json(nullptr);
    j["rough_tool"] = name_or_null(g.rough_tool);
    j["finish_floor"] = g.finish_floor;
    j["finish_wall"] = g.finish_wall;
    j["entity_tokens"] = texts_json(g.entity_tokens);
    j["count"] = g.count;
    // Written only when true; the reader takes a missing key as false.
    if (g.island_floor) j["island_floor"] = true;
    return j;
  };
  // Used for the island floors of the rough section and the height groups of the finish section.
  // An absent default tool leaves its key out instead of writing null; text reads both as absent.
  const auto floor_entry = [](const FloorEntry& f) {
    json j = json::object();
    j["z_mm"] = number_or_null(f.z_mm);
    j["entity_token"] = f.entity_token;
    if (f.default_tool) j["default_tool"] = *f.default_tool;
    return j;
  };
  out["pocket_groups"] = list_json(p.pocket_groups, pocket_group);
  out["open_pocket_groups"] = list_json(p.open_pocket_groups, pocket_group);
  out["through_groups"] = list_json(p.through_groups, [](const ThroughGroup& g) {
    json j = json::object();
    j["rough_tool"] = g.rough_tool;
    j["wall_tool"] = g.wall_tool;
    j["edge_tokens"] = texts_json(g.edge_tokens);
    j["count"] = g.count;
    return j;
  });
  out["bore_groups"] = list_json(p.bore_groups, [](const BoreGroup& g) {
    json j = json::object();
    j["dia_mm"] = g.dia_mm;
    j["rough_tool"] = g.rough_tool;
    j["finish_tool"] = g.finish_tool;
    j["entity_tokens"] = texts_json(g.entity_tokens);
    j["count"] = g.count;
    return j;
  });
  out["available_tools"] = texts_json(p.available_tools);
  out["available_ops"] = texts_json(p.available_ops);
  out["has_pockets"] = p.has_pockets;
  out["has_holes"] = p.has_holes;
  // From here on optional members are written only when set. The reader tells a missing key from
  // an empty list, so writing [] for an absent list would change its meaning.
  if (p.pocket_error) out["pocket_error"] = *p.pocket_error;
  if (p.through_error) out["through_error"] = *p.through_error;
  if (p.bore_error) out["bore_error"] = *p.bore_error;
  if (p.hole_diameters_mm) out["hole_diameters_mm"] = *p.hole_diameters_mm;
  if (p.hole_faces)
    out["hole_faces"] = list_json(*p.hole_faces, [](const HoleFamilyFaces& f) {
      json j = json::object();
      j["family"] = f.family;
      j["entity_tokens"] = texts_json(f.entity_tokens);
      return j;
    });
  if (p.hole_scan_error) out["hole_scan_error"] = *p.hole_scan_error;
  if (p.has_islands) out["has_islands"] = *p.has_islands;
  if (p.thread_designations) out["thread_designations"] = texts_json(*p.thread_designations);
  // The whole section hangs on one optional: without it there is no "rough" key, and with it all
  // five members are written, empty lists included.
  if (p.rough) {
    json r = json::object();
    r["tools"] = texts_json(p.rough->tools);
    r["default_profile_tool"] = name_or_null(p.rough->default_profile_tool);
    r["default_island_tool"] = name_or_null(p.rough->default_island_tool);
    r["island_floors"] = list_json(p.rough->island_floors, floor_entry);
    r["open_pockets"] = list_json(p.rough->open_pockets, [](const OpenPocketEntry& e) {
      json j = json::object();
      j["z_mm"] = e.z_mm;
      j["min_r"] = e.min_r;
      j["entity_token"] = e.entity_token;
      j["default_tool"] = name_or_null(e.default_tool);
      return j;
    });
    out["rough"] = std::move(r);
  }
  if (p.over_island_groups)
    out["over_island_groups"] = list_json(*p.over_island_groups, [](const OverIslandGroup& g) {
      json j = json::object();
      j["z_mm"] = number_or_null(g.z_mm);
      j["count"] = g.count;
      j["entity_tokens"] = texts_json(g.entity_tokens);
      j["overhead_depth_mm"] = g.overhead_depth_mm;
      j["default_tool"] = name_or_null(g.default_tool);
      return j;
    });
  if (p.rough_error) out["rough_error"] = *p.rough_error;
  if (p.finish) {
    json f = json::object();
    f["tools"] = texts_json(p.finish->tools);
    json floor = json::object();
    floor["entity_tokens"] = texts_json(p.finish->floor.entity_tokens);
    floor["default_tool"] = name_or_null(p.finish->floor.default_tool);
    floor["z_groups"] = list_json(p.finish->floor.z_groups, floor_entry);
    f["floor"] = std::move(floor);
    f["island_groups"] = list_json(p.finish->island_groups, [](const FinishIslandGroup& g) {
      json j = json::object();
      j["height_mm"] = number_or_null(g.height_mm);
      j["gap_mm"] = number_or_null(g.gap_mm);
      j["entity_tokens"] = texts_json(g.entity_tokens);
      j["all_face_tokens"] = texts_json(g.all_face_tokens);
      j["default_tool"] = name_or_null(g.default_tool);
      return j;
    });
    // The doubled braces matter: nlohmann builds a map from an initializer list only when each
    // element is a pair starting with a text. The outer pair is the map, the inner one its single
    // member.
    f["profile"] = json{{"default_tool", name_or_null(p.finish->profile.default_tool)}};
    out["finish"] = std::move(f);
  }
  if (p.finish_error) out["finish_error"] = *p.finish_error;
  if (p.has_apockets) out["has_apockets"] = *p.has_apockets;
  if (p.apocket_groups)
    out["apocket_groups"] = list_json(*p.apocket_groups, [](const ApocketGroup& g) {
      json j = json::object();
      j["z_mm"] = number_or_null(g.z_mm);
      j["rough_tool"] = g.rough_tool;
      j["wall_tool"] = g.wall_tool;
      j["floor_tool"] = g.floor_tool;
      j["entity_tokens"] = texts_json(g.entity_tokens);
      j["is_open"] = g.is_open;
      return j;
    });
  if (p.apocket_error) out["apocket_error"] = *p.apocket_error;
  if (p.surface_3d) {
    const auto tools = [](const std::vector<Tool3d>& v) {
      // Both elements are pairs led by a text, so this builds a map with name and diameter, not a
      // nested array.
      return list_json(v, [](const Tool3d& t) { return json{{"name", t.name}, {"diameter", t.diameter}}; });
    };
    const auto groups = [](const std::vector<SurfaceGroup3d>& v) {
      return list_json(v, [](const SurfaceGroup3d& g) {
        json j = json::object();
        j["entity_tokens"] = texts_json(g.entity_tokens);
        j["suggested_tool"] = g.suggested_tool;
        j["face_count"] = g.face_count;
        // The type is optional within a group, so the key appears only for groups that have one.
        if (g.type) j["type"] = *g.type;
        return j;
      });
    };
    const Preview3d& d = *p.surface_3d;
    // All eight keys are written once the section exists, even if every list is empty. This keeps
    // the map from being empty, which preview_from_json would read as no 3D section.
    json j = json::object();
    j["rough_tools"] = tools(d.rough_tools);
    j["finish_tools"] = tools(d.finish_tools);
    j["blend_groups"] = groups(d.blend_groups);
    j["scallop_groups"] = groups(d.scallop_groups);
    j["contour_groups"] = groups(d.contour_groups);
    j["parallel_groups"] = groups(d.parallel_groups);
    j["all_3d_tokens"] = texts_json(d.all_3d_tokens);
    j["suggested_rough_tool"] = d.suggested_rough_tool ? json(*d.suggested_rough_tool) : json(nullptr);
    out["3d"] = std::move(j);
  }
  return out;
}

// Preview data as to_json writes it; keys it lacks keep their defaults, and an empty "3d" map is no 3D section.
inline PreviewData preview_from_json(const json& value) {
  using namespace detail;
  PreviewData p;
  // Stricter than tool_overrides_from_json, which answers a value that is not a map with empty
  // overrides.
  if (!value.is_object()) throw std::invalid_argument("the preview data is not a map");
  // Reading goes on after an error is found. For a record written by to_json the error is the only
  // key, so the remaining fields simply take their defaults.
  p.error = text(value, "error");
  // The argument has to be an array already checked by list; each element is then checked to be a
  // map. The count is taken from the record as written, not derived from the number of tokens.
  const auto pocket_groups = [](const json& l) {
    std::vector<PocketGroup> out;
    for (const auto& e : l) {
      const json& r = record(e, "a preview group");
      PocketGroup g;
      g.z_mm = number(r, "z_mm");
      g.is_closed = flag(r, "is_closed");
      g.rough_tool = text(r, "rough_tool");
      g.finish_floor = text_or(r, "finish_floor");
      g.finish_wall = text_or(r, "finish_wall");
      g.entity_tokens = texts(r, "entity_tokens");
      g.count = integer_or(r, "count", 0);
      g.island_floor = flag(r, "island_floor").value_or(false);
      out.push_back(std::move(g));
    }
    return out;
  };
  const auto floor_entries = [](const json& l) {
    std::vector<FloorEntry> out;
    for (const auto& e : l) {
      const json& r = record(e, "a preview group");
      out.push_back({number(r, "z_mm"), text_or(r, "entity_token"), text(r, "default_tool")});
    }
    return out;
  };
  p.pocket_groups = pocket_groups(list(value, "pocket_groups"));
  p.open_pocket_groups = pocket_groups(list(value, "open_pocket_groups"));
  for (const auto& e : list(value, "through_groups")) {
    const json& r = record(e, "a preview group");
    // A through group without a count is taken as 1, whereas pocket, bore and over-island groups
    // fall back to 0.
    p.through_groups.push_back(
        {text_or(r, "rough_tool"), text_or(r, "wall_tool"), texts(r, "edge_tokens"), integer_or(r, "count", 1)});
  }
  for (const auto& e : list(value, "bore_groups")) {
    const json& r = record(e, "a preview group");
    p.bore_groups.push_back({number(r, "dia_mm").value_or(0.0), text_or(r, "rough_tool"), text_or(r, "finish_tool"),
                             texts(r, "entity_tokens"), integer_or(r, "count", 0)});
  }
  p.available_tools = texts(value, "available_tools");
  p.available_ops = texts(value, "available_ops");
  p.has_pockets = flag(value, "has_pockets").value_or(false);
  p.has_holes = flag(value, "has_holes").value_or(false);
  p.pocket_error = text(value, "pocket_error");
  p.through_error = text(value, "through_error");
  p.bore_error = text(value, "bore_error");
  // The presence of the key decides whether the optional is set, not its content: a missing key
  // leaves it absent, while [] or null gives a present but empty list. Elements that are not
  // numbers are dropped.
  if (value.contains("hole_diameters_mm")) {
    std::vector<double> d;
    for (const auto& v : list(value, "hole_diameters_mm"))
      if (v.is_number()) d.push_back(v.get<double>());
    p.hole_diameters_mm = std::move(d);
  }
  // Same presence rule as for the diameters, but an element that is not a map throws instead of
  // being dropped.
  if (value.contains("hole_faces")) {
    std::vector<HoleFamilyFaces> faces;
    for (const auto& e : list(value, "hole_faces")) {
      const json& r = record(e, "a preview group");
      faces.push_back({text_or(r, "family"), texts(r, "entity_tokens")});
    }
    p.hole_faces = std::move(faces);
  }
  p.hole_scan_error = text(value, "hole_scan_error");
  // Left without value_or on purpose of the type: a missing flag stays "not given" and is not
  // turned into false, as has_pockets and has_holes are.
  p.has_islands = flag(value, "has_islands");
  if (value.contains("thread_designations")) p.thread_designations = texts(value, "thread_designations");
  if (value.contains("rough")) {
    // The key exists at this point, but its value may be null; map then gives an empty map and the
    // section is set with empty contents.
    const json r = map(value, "rough");
    RoughPreview rp;
    rp.tools = texts(r, "tools");
    rp.default_profile_tool = text(r, "default_profile_tool");
    rp.default_island_tool = text(r, "default_island_tool");
    rp.island_floors = floor_entries(list(r, "island_floors"));
    for (const auto& e : list(r, "open_pockets")) {
      const json& o = record(e, "a preview group");
      rp.open_pockets.push_back({number(o, "z_mm").value_or(0.0), number(o, "min_r").value_or(0.0),
                                 text_or(o, "entity_token"), text(o, "default_tool")});
    }
    p.rough = std::move(rp);
  }
  if (value.contains("over_island_groups")) {
    std::vector<OverIslandGroup> groups;
    for (const auto& e : list(value, "over_island_groups")) {
      const json& r = record(e, "a preview group");
      groups.push_back({number(r, "z_mm"), integer_or(r, "count", 0), texts(r, "entity_tokens"),
                        number(r, "overhead_depth_mm").value_or(0.0), text(r, "default_tool")});
    }
    p.over_island_groups = std::move(groups);
  }
  p.rough_error = text(value, "rough_error");
  if (value.contains("finish")) {
    const json f = map(value, "finish");
    FinishPreview fp;
    fp.tools = texts(f, "tools");
    // Nested one level deeper; a finish section without "floor" gets an empty map here, and so no
    // tokens, default tool or height groups.
    const json floor = map(f, "floor");
    fp.floor.entity_tokens = texts(floor, "entity_tokens");
    fp.floor.default_tool = text(floor, "default_tool");
    fp.floor.z_groups = floor_entries(list(floor, "z_groups"));
    for (const auto& e : list(f, "island_groups")) {
      const json& r = record(e, "a preview group");
      fp.island_groups.push_back({number(r, "height_mm"), number(r, "gap_mm"), texts(r, "entity_tokens"),
                                  texts(r, "all_face_tokens"), text(r, "default_tool")});
    }
    // The map returned by the inner call is a temporary, which is fine because text copies the
    // name out before the statement ends.
    fp.profile.default_tool = text(map(f, "profile"), "default_tool");
    p.finish = std::move(fp);
  }
  p.finish_error = text(value, "finish_error");
  p.has_apockets = flag(value, "has_apockets");
  if (value.contains("apocket_groups")) {
    std::vector<ApocketGroup> groups;
    for (const auto& e : list(value, "apocket_groups")) {
      const json& r = record(e, "a preview group");
      groups.push_back({number(r, "z_mm"), text_or(r, "rough_tool"), text_or(r, "wall_tool"), text_or(r, "floor_tool"),
                        texts(r, "entity_tokens"), flag(r, "is_open").value_or(false)});
    }
    p.apocket_groups = std::move(groups);
  }
  p.apocket_error = text(value, "apocket_error");
  // The emptiness test, rather than contains, treats a missing key, null and {} alike as no 3D
  // section. Any other value that is not a map throws inside map. The copy lives to the end of the
  // if block, where all the reads take place.
  if (const json d = map(value, "3d"); !d.empty()) {
    const auto tools = [](const json& l) {
      std::vector<Tool3d> out;
      for (const auto& e : l) {
        const json& r = record(e, "a 3D tool");
        out.push_back({text_or(r, "name"), number(r, "diameter").value_or(0.0)});
      }
      return out;
    };
    const auto groups = [](const json& l) {
      std::vector<SurfaceGroup3d> out;
      for (const auto& e : l) {
        const json& r = record(e, "a preview group");
        // Positional again, in the order tokens, tool, count, type. Only the type stays optional;
        // a missing tool becomes an empty name and a missing count 0.
        out.push_back(
            {texts(r, "entity_tokens"), text_or(r, "suggested_tool"), integer_or(r, "face_count", 0), text(r, "type")});
      }
      return out;
    };
    Preview3d s;
    s.rough_tools = tools(list(d, "rough_tools"));
    s.finish_tools = tools(list(d, "finish_tools"));
    s.blend_groups = groups(list(d, "blend_groups"));
    s.scallop_groups = groups(list(d, "scallop_groups"));
    s.contour_groups = groups(list(d, "contour_groups"));
    s.parallel_groups = groups(list(d, "parallel_groups"));
    s.all_3d_tokens = texts(d, "all_3d_tokens");
    s.suggested_rough_tool = text(d, "suggested_rough_tool");
    p.surface_3d = std::move(s);
  }
  return p;
}

}  // namespace kelvane::core::json_io
