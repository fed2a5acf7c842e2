// Custom mode against automatic mode through the driver, on the sample plate, the sample mould and CTC-02: a
// custom run that ticks the families the automatic run programmed and touches no row makes the automatic
// program, and a tool chosen in a 3D row reaches the group that row shows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "driver_run.h"
#include "tests/support/testdata.h"

namespace {

using json = nlohmann::ordered_json;

struct Part {
  const char* name;
  std::string path;
};

void PrintTo(const Part& p, std::ostream* os) { *os << p.name; }

const std::vector<Part>& parts() {
  static const std::vector<Part> all{
      {"SamplePlate", kelvane_test::sample_part("sample_plate.step")},
      {"SampleMould", kelvane_test::sample_part("sample_mould.step")},
      {"Ctc02", kelvane_test::ctc02()},
      // An MFCAD cube at ten times its size whose features the sample
      // library's mills are long enough for.
      {"Mfcad_2_2_10_12_13_23", "'" + kelvane_test::testdata("mfcad/2-2-10-12-13-23.step") + "' --scale 10"}};
  return all;
}

// Files of one test, named by the process: other checkouts' suites may run at the same time.
std::string temp_file(const std::string& name) {
  return testing::TempDir() + "/kelvane_custom_as_automatic_" + std::to_string(getpid()) + "_" + name;
}

json read_json(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(text.str());
}

// The operation list the scan offers, as its labels.
std::vector<std::string> offered_families(const std::string& part) {
  const auto scan = integration::driver("scan " + part);
  EXPECT_EQ(scan.status, 0) << scan.output;
  const std::string key = "Operations: ";
  const size_t at = scan.output.find(key);
  if (at == std::string::npos) return {};
  const std::string line = scan.output.substr(at + key.size(), scan.output.find('\n', at) - at - key.size());
  std::vector<std::string> labels;
  std::stringstream in(line);
  for (std::string label; std::getline(in, label, ',');) labels.push_back(label.substr(label.find_first_not_of(' ')));
  return labels;
}

// Every operation of the tree with the folders above it, as comparable text: the whole operation record
// (strategy, tool, parameters, selections, toolpath result). A rest machining operation's result depends on the
// operations before it, and custom mode runs its 3D after the finishing: its toolpath result is left out.
std::multiset<std::string> operations_of(const json& tree) {
  std::multiset<std::string> out;
  auto restOfPrevious = [](const json& op) {
    const json& p = op["parameters"];
    return p.value("useRestMachining", "") == "true" && p.value("restMaterialSource", "") == "'previousOperations'";
  };
  std::function<void(const json&, const std::string&)> walk = [&](const json& items, const std::string& path) {
    for (const auto& item : items) {
      if (item.contains("folder")) {
        walk(item["items"], path + item["folder"].get<std::string>() + "/");
      } else if (restOfPrevious(item)) {
        json op = item;
        op.erase("result");
        out.insert(path + op.dump());
      } else {
        out.insert(path + item.dump());
      }
    }
  };
  for (const auto& setup : tree["setups"]) walk(setup["items"], setup["name"].get<std::string>() + ":");
  return out;
}

// The 3D finishing strategies; the special pockets' roughing is an adaptive clearing too, the 3D roughing is
// told by its name.
bool is_3d_finish(const json& op) {
  const std::string strategy = op["strategy"].get<std::string>();
  return strategy == "blend" || strategy == "scallop" || strategy == "contour3d" || strategy == "parallel";
}
bool is_3d(const json& op) { return is_3d_finish(op) || op["operation"] == "Rough 3D"; }

// The faces an operation machines, by entity token: a blend's drive faces, another 3D strategy's own machining
// group.
std::set<std::string> machined_faces(const json& op) {
  std::set<std::string> faces;
  const json& selections = op["selections"];
  if (selections.contains("driveSurfaces"))
    for (const auto& s : selections["driveSurfaces"])
      for (const auto& e : s["entities"]) faces.insert(e.get<std::string>());
  if (selections.contains("checkSurfaceSelectionSets"))
    for (const auto& s : selections["checkSurfaceSelectionSets"])
      if (s["kind"] == "machining group" && !s.contains("defaultGroup"))
        for (const auto& e : s["entities"]) faces.insert(e.get<std::string>());
  return faces;
}

std::vector<json> operations_list(const json& tree) {
  std::vector<json> out;
  std::function<void(const json&)> walk = [&](const json& items) {
    for (const auto& item : items) {
      if (item.contains("folder"))
        walk(item["items"]);
      else
        out.push_back(item);
    }
  };
  for (const auto& setup : tree["setups"]) walk(setup["items"]);
  return out;
}

class CustomAsAutomatic : public testing::TestWithParam<Part> {};

TEST_P(CustomAsAutomatic, TickingTheAutomaticFamiliesAndTouchingNothingMakesTheAutomaticProgram) {
  const std::string part = GetParam().path;
  const std::string automatic = temp_file(std::string(GetParam().name) + "_auto.json");
  const std::string custom = temp_file(std::string(GetParam().name) + "_custom.json");
  const std::string choices = temp_file(std::string(GetParam().name) + "_choices.json");

  const auto a = integration::driver("run " + part + " --json " + automatic);
  ASSERT_TRUE(integration::programmed(a)) << a.output;
  const json auto_tree = read_json(automatic);
  bool auto_3d = false;
  for (const auto& op : operations_list(auto_tree)) auto_3d = auto_3d || is_3d(op);

  // Every family the scan offers, the 3D ones only where the automatic run machined in 3D.
  json families = json::array();
  for (const auto& label : offered_families(part))
    if (auto_3d || (label != "3D Rough" && label != "3D Finish")) families.push_back(label);
  ASSERT_FALSE(families.empty());
  std::ofstream(choices) << json{{"families", families}}.dump();

  const auto c = integration::driver("run " + part + " --custom " + choices + " --json " + custom);
  ASSERT_TRUE(integration::programmed(c)) << c.output;
  const json custom_tree = read_json(custom);

  const auto expected = operations_of(auto_tree);
  const auto got = operations_of(custom_tree);
  ASSERT_FALSE(expected.empty());
  std::vector<std::string> only_auto, only_custom;
  std::set_difference(expected.begin(), expected.end(), got.begin(), got.end(), std::back_inserter(only_auto));
  std::set_difference(got.begin(), got.end(), expected.begin(), expected.end(), std::back_inserter(only_custom));
  EXPECT_TRUE(only_auto.empty() && only_custom.empty()) << "automatic only:\n"
                                                        << testing::PrintToString(only_auto) << "\ncustom only:\n"
                                                        << testing::PrintToString(only_custom);
  for (const auto& file : {automatic, custom, choices}) std::remove(file.c_str());
}

// A 3D row names the faces of its group: whichever tool the user picks in it is the tool of the operation that
// machines exactly those faces, and a row left alone preselects the tool the automatic run takes for them.
TEST_P(CustomAsAutomatic, AThreeDRowsToolReachesTheGroupItShows) {
  const std::string part = GetParam().path;
  const std::string scan_file = temp_file(std::string(GetParam().name) + "_scan3d.json");
  const std::string automatic = temp_file(std::string(GetParam().name) + "_auto3d.json");
  const std::string custom = temp_file(std::string(GetParam().name) + "_custom3d.json");
  const std::string choices = temp_file(std::string(GetParam().name) + "_choices3d.json");
  const auto s = integration::driver("scan " + part + " --json " + scan_file);
  ASSERT_EQ(s.status, 0) << s.output;
  const json preview = read_json(scan_file);
  if (!preview.contains("3d") || preview["3d"]["all_3d_tokens"].empty()) {
    // Nothing to choose: then the automatic run machines nothing in 3D either.
    const auto a = integration::driver("run " + part + " --json " + automatic);
    ASSERT_TRUE(integration::programmed(a)) << a.output;
    for (const auto& op : operations_list(read_json(automatic))) EXPECT_FALSE(is_3d(op)) << op.dump();
    for (const auto& file : {scan_file, automatic}) std::remove(file.c_str());
    return;
  }
  const json& d3 = preview["3d"];
  std::vector<std::string> balls;
  for (const auto& t : d3["finish_tools"]) {
    char name[32];
    std::snprintf(name, sizeof name, "D%.1fmm", t["diameter"].get<double>());
    balls.push_back(name);
  }
  ASSERT_GE(balls.size(), 2u);

  // How long each ball is below its holder, from the library the runs use: a row's ball must reach its group as
  // its suggestion does, or the run passes over it.
  std::map<std::string, double> below_holder;
  {
    std::ifstream lib(std::string(KELVANE_SOURCE_DIR) + "/samples/libraries/Orrimax Tools Library.json");
    const json library = json::parse(lib);
    for (const auto& t : library["data"]) {
      if (t.value("type", "") != "ball end mill") continue;
      char name[32];
      std::snprintf(name, sizeof name, "D%.1fmm", t["geometry"]["DC"].get<double>());
      below_holder[name] = t["geometry"]["LB"].get<double>();
    }
  }
  // Each row takes a ball other than its suggestion that reaches as deep (no shorter below its holder), turning
  // through the library so neighbours differ; a row without such a ball keeps its suggestion.
  json rows = json::array();
  std::map<std::set<std::string>, std::string> chosen, suggested;
  size_t turn = 0;
  const std::pair<const char*, const char*> kinds[] = {{"blend_groups", "3d_blend"},
                                                       {"scallop_groups", "3d_scallop"},
                                                       {"contour_groups", "3d_contour"},
                                                       {"parallel_groups", "3d_parallel"}};
  for (const auto& [key, family] : kinds) {
    const json& groups = d3[key];
    for (size_t i = 0; i < groups.size() && i < 10; ++i) {
      const std::set<std::string> faces(groups[i]["entity_tokens"].begin(), groups[i]["entity_tokens"].end());
      const std::string suggestion = groups[i]["suggested_tool"].get<std::string>() + "mm";
      std::vector<std::string> alternatives;
      for (const auto& ball : balls)
        if (ball != suggestion && below_holder[ball] >= below_holder[suggestion]) alternatives.push_back(ball);
      if (alternatives.empty()) continue;
      const std::string tool = alternatives[turn++ % alternatives.size()];
      rows.push_back({{"family", family}, {"index", i}, {"tool", tool}});
      chosen[faces] = tool;
      suggested[faces] = suggestion;
    }
  }
  ASSERT_FALSE(chosen.empty());
  std::ofstream(choices) << json{{"families", {"3D Finish"}}, {"rows", rows}}.dump();
  const auto c = integration::driver("run " + part + " --custom " + choices + " --json " + custom);
  ASSERT_TRUE(integration::programmed(c)) << c.output;
  const auto a = integration::driver("run " + part + " --json " + automatic);
  ASSERT_TRUE(integration::programmed(a)) << a.output;

  const auto tools_by_faces = [](const json& tree) {
    std::map<std::set<std::string>, std::string> out;
    for (const auto& op : operations_list(tree)) {
      if (!is_3d_finish(op)) continue;
      char name[32];
      std::snprintf(name, sizeof name, "D%.1fmm", op["tool"]["diameterMm"].get<double>());
      out[machined_faces(op)] = name;
    }
    return out;
  };
  const auto custom_ops = tools_by_faces(read_json(custom));
  const auto auto_ops = tools_by_faces(read_json(automatic));
  for (const auto& [faces, tool] : chosen) {
    auto it = custom_ops.find(faces);
    ASSERT_NE(it, custom_ops.end()) << "no operation machines the faces of the row " << testing::PrintToString(faces);
    // A ball wider than the suggestion may not form the group's hollows: the run then keeps its own choice.
    const bool wider = std::stod(tool.substr(1)) > std::stod(suggested[faces].substr(1));
    if (!wider || it->second != suggested[faces]) {
      EXPECT_EQ(it->second, tool) << testing::PrintToString(faces);
    }
    // The plate needs no 3D milling: its automatic run makes none to compare with.
    if (auto_ops.empty()) continue;
    auto automatic_op = auto_ops.find(faces);
    ASSERT_NE(automatic_op, auto_ops.end()) << "the automatic run machines no group " << testing::PrintToString(faces);
    EXPECT_EQ(automatic_op->second, suggested[faces]) << testing::PrintToString(faces);
  }
  for (const auto& file : {scan_file, automatic, custom, choices}) std::remove(file.c_str());
}

// Each family's faces with the tools of the operations that machine them, or of the rows that list them.
using FaceTools = std::map<std::string, std::map<std::string, std::set<std::string>>>;

std::string tool_name(double diameter_mm) {
  char name[32];
  std::snprintf(name, sizeof name, "D%.1fmm", diameter_mm);
  return name;
}

// The faces and edges an operation selects, its stock contours and the setup's model left out.
std::set<std::string> selected(const json& op) {
  std::set<std::string> out;
  for (const auto& [key, sets] : op["selections"].items()) {
    if (key == "stockContours") continue;
    for (const auto& s : sets)
      if (!s.contains("defaultGroup"))
        for (const auto& e : s["entities"]) out.insert(e.get<std::string>());
  }
  return out;
}

// The 2.5D families a preview row stands for, by the name of their operations ("Bore Rough ⌀24.0mm (T16.0)" is a
// "Bore Rough", "A.Pocket Wall #2" an "A.Pocket Wall").
std::string family_of(const std::string& operation) {
  for (const char* family : {"Closed Pocket Rough",
                             "Closed Pocket Floor Finish",
                             "Closed Pocket Wall Finish",
                             "Open Pocket Floor Finish",
                             "Open Pocket Wall Finish",
                             "Open Pocket Rough",
                             "Island Rough",
                             "Over Island Rough",
                             "Over Island Floor",
                             "Floor Finish",
                             "Island Finish",
                             "Profile Rough",
                             "Profile Finish",
                             "Bore Rough",
                             "Bore Finish",
                             "A.Pocket Rough",
                             "A.Pocket Wall",
                             "A.Pocket Floor",
                             "Through Pocket Finish",
                             "Through Pocket"})
    if (operation.rfind(family, 0) == 0) return family;
  return "";
}

FaceTools run_face_tools(const json& tree) {
  FaceTools out;
  for (const auto& op : operations_list(tree)) {
    const std::string family = family_of(op["operation"].get<std::string>());
    if (family.empty() || !op["tool"].is_object()) continue;
    const std::string tool = tool_name(op["tool"]["diameterMm"].get<double>());
    auto faces = selected(op);
    if (faces.empty()) faces.insert("the part");  // the profile: the setup's silhouette
    for (const auto& face : faces) out[family][face].insert(tool);
  }
  return out;
}

// What the preview lists, as the automatic run would machine it: Roughing ticked, so island floors are no
// pocket rows but keep their wall finish.
FaceTools preview_face_tools(const json& p, const std::set<std::string>& apocket_faces_run) {
  FaceTools out;
  auto add = [&](const std::string& family, const json& tokens, const json& tool) {
    if (!tool.is_string() || tool == "N/A") return;
    for (const auto& t : tokens) out[family][t.get<std::string>()].insert(tool.get<std::string>());
  };
  for (const auto& g : p["pocket_groups"]) {
    if (!g.value("island_floor", false)) {
      add("Closed Pocket Rough", g["entity_tokens"], g["rough_tool"]);
      add("Closed Pocket Floor Finish", g["entity_tokens"], g["finish_floor"]);
    }
    add("Closed Pocket Wall Finish", g["entity_tokens"], g["finish_wall"]);
  }
  for (const auto& g : p["open_pocket_groups"]) {
    if (g.value("island_floor", false)) continue;
    add("Open Pocket Floor Finish", g["entity_tokens"], g["finish_floor"]);
    add("Open Pocket Wall Finish", g["entity_tokens"], g["finish_wall"]);
  }
  for (const auto& g : p["through_groups"]) {
    add("Through Pocket", g["edge_tokens"], g["rough_tool"]);
    add("Through Pocket Finish", g["edge_tokens"], g["wall_tool"]);
  }
  for (const auto& g : p["bore_groups"]) {
    add("Bore Rough", g["entity_tokens"], g["rough_tool"]);
    add("Bore Finish", g["entity_tokens"], g["finish_tool"]);
  }
  if (p.contains("rough") && p["rough"].is_object()) {
    for (const auto& f : p["rough"]["island_floors"])
      add("Island Rough", json::array({f["entity_token"]}), f["default_tool"]);
    for (const auto& f : p["rough"]["open_pockets"])
      add("Open Pocket Rough", json::array({f["entity_token"]}), f["default_tool"]);
    add("Profile Rough", json::array({"the part"}), p["rough"]["default_profile_tool"]);
  }
  if (p.contains("over_island_groups") && p["over_island_groups"].is_array())
    for (const auto& g : p["over_island_groups"]) {
      add("Over Island Rough", g["entity_tokens"], g["default_tool"]);
      add("Over Island Floor", g["entity_tokens"], g["default_tool"]);
    }
  if (p.contains("finish") && p["finish"].is_object()) {
    for (const auto& f : p["finish"]["floor"]["z_groups"])
      add("Floor Finish", json::array({f["entity_token"]}), f["default_tool"]);
    for (const auto& g : p["finish"]["island_groups"]) add("Island Finish", g["all_face_tokens"], g["default_tool"]);
    add("Profile Finish", json::array({"the part"}), p["finish"]["profile"]["default_tool"]);
  }
  // A special pocket's row names its floor and walls; its roughing, wall and floor finishing each select some of
  // them.
  if (p.contains("apocket_groups") && p["apocket_groups"].is_array())
    for (const auto& g : p["apocket_groups"])
      for (const auto& [family, key] : {std::pair{"A.Pocket Rough", "rough_tool"},
                                        {"A.Pocket Wall", "wall_tool"},
                                        {"A.Pocket Floor", "floor_tool"}}) {
        json tokens = json::array();
        for (const auto& t : g["entity_tokens"])
          if (apocket_faces_run.count(family + std::string(":") + t.get<std::string>())) tokens.push_back(t);
        add(family, tokens, g[key]);
      }
  return out;
}

// The preview lists exactly what the automatic run machines in each 2.5D family, with the tool it takes: no row
// the run leaves alone, no group the run machines without a row, no row showing another tool than the run's.
TEST_P(CustomAsAutomatic, ThePreviewListsWhatTheAutomaticRunMachinesWithItsTools) {
  const std::string part = GetParam().path;
  integration::TempFolder folder;
  const std::string scan_file = folder.file("scan.json"), automatic = folder.file("auto.json");
  const auto s = integration::driver("scan " + part + " --json " + scan_file);
  ASSERT_EQ(s.status, 0) << s.output;
  const auto a = integration::driver("run " + part + " --json " + automatic);
  ASSERT_TRUE(integration::programmed(a)) << a.output;

  const FaceTools machined = run_face_tools(read_json(automatic));
  std::set<std::string> apocket_faces;
  for (const auto& [family, faces] : machined)
    if (family.rfind("A.Pocket", 0) == 0)
      for (const auto& [face, tools] : faces) apocket_faces.insert(family + ":" + face);
  const json preview = read_json(scan_file);
  const FaceTools listed = preview_face_tools(preview, apocket_faces);
  std::set<std::string> families;
  for (const auto* side : {&machined, &listed})
    for (const auto& [family, faces] : *side) families.insert(family);
  for (const auto& family : families) {
    const auto none = std::map<std::string, std::set<std::string>>{};
    const auto& run = machined.count(family) ? machined.at(family) : none;
    const auto& rows = listed.count(family) ? listed.at(family) : none;
    EXPECT_EQ(testing::PrintToString(rows), testing::PrintToString(run)) << family;
  }
  // Every special pocket the preview lists with a tool is machined (one no tool of the library reaches shows none,
  // and the run lists it as left unmachined).
  if (preview.contains("apocket_groups") && preview["apocket_groups"].is_array())
    for (const auto& g : preview["apocket_groups"]) {
      if (g.value("rough_tool", std::string()) == "N/A") continue;
      bool any = false;
      for (const auto& t : g["entity_tokens"])
        any = any || apocket_faces.count("A.Pocket Rough:" + t.get<std::string>());
      EXPECT_TRUE(any) << g.dump();
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, CustomAsAutomatic, testing::ValuesIn(parts()),
                         [](const testing::TestParamInfo<Part>& part_info) {
                           return std::string(part_info.param.name);
                         });

}  // namespace
