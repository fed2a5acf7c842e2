// Custom mode through the add-in as built, as a programmer works it on the sample plate: scan, tick every
// family, change one tool per row family, OK; and the driver's scan picture against the show buttons.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "addin/addin_entry.h"
#include "driver_run.h"
#include "host/sim/brep/brep_document.h"
#include "host/sim/cam/cam_product.h"
#include "host/sim/cam/cam_tools.h"
#include "host/sim/sim_host.h"
#include "host/sim/ui/ui_command.h"
#include "tests/support/setup_host.h"
#include "tests/support/testdata.h"
#include "ui/command_deck.h"

using namespace kelvane;

namespace {

const std::string kSamplePlate = kelvane_test::sample_part("sample_plate.step");

// The add-in as the host starts it: the entry puts its own folder on the module path.
support::HostOptions session_options() {
  support::HostOptions o;
  o.addin_on_path = false;
  return o;
}

struct CustomSession : support::SetupHost {
  CustomSession() : SetupHost(session_options()) {
    const auto doc = sim::openStepDocument(kSamplePlate);
    open(doc, support::root_bodies(doc));
    entry = host_->loadEntryAs<AddinEntry>();
    entry->run({});
    dialog = host_->ui()->press(CommandDeck::COMMAND_ID_MAIN);
    choose("toolLibrary", "Orrimax Tools Library.json");
    sim::simulate_list_choice(drop_down("agentMode"), 1);
    sim::simulate_button_press(host::as<host::BoolValueCommandInput>(input("scanButton")));
    auto ops = drop_down("operationsDropdown");
    for (size_t i = 0; i < ops->listItems()->count(); ++i) ops->listItems()->item(i)->isSelected(true);
    sim::simulate_user_change(ops);
  }
  ~CustomSession() override {
    entry->stop({});
    host_->loader().unloadAll();
  }
  host::Ptr<host::CommandInput> input(const std::string& id) const { return dialog->commandInputs()->itemById(id); }
  host::Ptr<host::DropDownCommandInput> drop_down(const std::string& id) const {
    return host::as<host::DropDownCommandInput>(input(id));
  }
  void choose(const std::string& id, const std::string& name) const {
    auto dd = drop_down(id);
    for (size_t i = 0; i < dd->listItems()->count(); ++i)
      if (dd->listItems()->item(i)->name() == name) return sim::simulate_list_choice(dd, i);
    FAIL() << id << " offers no " << name;
  }
  // Picks the tool just below the preselected one and returns its name.
  std::string pick_smaller(const std::string& id) const {
    auto dd = drop_down(id);
    EXPECT_TRUE(dd && dd->isVisible()) << id;
    auto chosen = dd ? dd->selectedItem() : nullptr;
    if (!chosen || chosen->index() == 0) {
      ADD_FAILURE() << id << " has no preselected tool with a smaller one before it";
      return "";
    }
    sim::simulate_list_choice(dd, chosen->index() - 1);
    return dd->selectedItem()->name();
  }
  std::vector<std::string> tools_of(const std::string& operation) const {
    std::vector<std::string> names;
    auto all = setup_->allOperations();
    for (size_t i = 0; i < all->count(); ++i) {
      auto op = host::cast<host::Operation>(all->item(i));
      if (!op || op->name().rfind(operation, 0) != 0 || !op->tool()) continue;
      auto value =
          host::cast<host::FloatParameterValue>(op->tool()->parameters()->itemByName("tool_diameter")->value());
      char name[32];
      std::snprintf(name, sizeof name, "D%.1fmm", value->value() * 10.0);
      names.push_back(name);
    }
    return names;
  }

  host::Ptr<AddinEntry> entry;
  host::Ptr<sim::SimCommand> dialog;
};

TEST(CustomMode, EveryChangedToolIsTheOneItsOperationUses) {
  CustomSession s;
  // One row of each row family the sample plate offers, and the two profile tool lists. The plate's closed
  // pocket rows are hole steps and bottoms, which get no pocket rough: their wall tool is the row's.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"pocket_wall_0", "Closed Pocket Wall Finish"}, {"through_rough_0", "Through Pocket"},
      {"apocket_rough_0", "A.Pocket Rough"},          {"rough_profile_tool", "Profile Rough"},
      {"rough_island_tool_0", "Island Rough"},        {"finish_floor_tool_0", "Floor Finish"},
      {"finish_island_tool_0", "Island Finish"},      {"finish_profile_tool", "Profile Finish"}};
  std::vector<std::string> chosen;
  for (const auto& [id, op] : rows) chosen.push_back(s.pick_smaller(id));
  ASSERT_TRUE(s.dialog->pressOK());
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto used = s.tools_of(rows[i].second);
    EXPECT_NE(std::find(used.begin(), used.end(), chosen[i]), used.end())
        << rows[i].first << " chose " << chosen[i] << "; " << rows[i].second << " uses "
        << testing::PrintToString(used);
  }
}

// Well-formed enough for any XML reader: every tag closed in order, attributes quoted. Scanned by hand: a regular
// expression of the standard library recurses once per character it repeats over, and a toolpath's points run to
// many thousands of characters in one attribute, past what a thread's stack holds.
bool well_formed(const std::string& xml) {
  const auto npos = std::string::npos;
  const auto name_char = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' || c == '-';
  };
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  std::vector<std::string> open;
  for (size_t at = xml.find('<'); at != npos; at = xml.find('<', at)) {
    if (xml.compare(at, 5, "<?xml") == 0) {  // the declaration
      const size_t end = xml.find("?>", at);
      if (end == npos || xml.find('<', at + 1) < end) return false;
      at = end + 2;
      continue;
    }
    size_t i = at + 1;
    const bool closing = i < xml.size() && xml[i] == '/';
    if (closing) ++i;
    if (i >= xml.size() || !std::isalpha(static_cast<unsigned char>(xml[i]))) return false;
    const size_t name_at = i;
    while (i < xml.size() && name_char(xml[i])) ++i;
    const std::string name = xml.substr(name_at, i - name_at);
    for (;;) {  // attributes: name="value", the value without '"' or '<'
      size_t j = i;
      while (j < xml.size() && space(xml[j])) ++j;
      if (j == i || j >= xml.size() || !name_char(xml[j])) {
        i = j;
        break;
      }
      while (j < xml.size() && name_char(xml[j])) ++j;
      if (xml.compare(j, 2, "=\"") != 0) return false;
      const size_t end = xml.find_first_of("\"<", j + 2);
      if (end == npos || xml[end] != '"') return false;
      i = end + 1;
    }
    const bool empty = i < xml.size() && xml[i] == '/';
    if (empty) ++i;
    if (i >= xml.size() || xml[i] != '>') return false;
    at = i + 1;
    if (closing) {
      if (open.empty() || open.back() != name) return false;
      open.pop_back();
    } else if (!empty) {
      open.push_back(name);
    }
  }
  return open.empty();
}

TEST(CustomMode, TheScanPictureHoldsEveryFaceTheShowButtonsHighlight) {
  std::set<std::string> highlighted;
  {
    CustomSession s;
    for (const auto& input : s.dialog->simInputs()->all()) {
      const std::string id = input->id();
      if (id.find("_show") == std::string::npos || !input->isVisible()) continue;
      sim::simulate_button_press(host::as<host::BoolValueCommandInput>(input));
      for (const auto& e : s.host().ui()->highlighted())
        if (auto face = host::cast<host::BRepFace>(e)) highlighted.insert(face->entityToken());
    }
    EXPECT_TRUE(s.host().ui()->messages().empty());
  }
  ASSERT_FALSE(highlighted.empty());

  const integration::TempFolder folder;
  ASSERT_FALSE(folder.path.empty());
  const std::string svg = folder.file("scan_picture.svg");
  auto r = integration::driver("scan --svg " + svg);
  ASSERT_EQ(r.status, 0) << r.output;
  std::ifstream in(svg);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_TRUE(well_formed(text.str()));
  // A face seen from above is a region with the face's token as its id, a wall a family takes a line naming it.
  std::set<std::string> polygons;
  const std::regex polygon(R"re((?:<path id|<g class="wall" data-token)="([^"]+)")re");
  const std::string body = text.str();
  for (std::sregex_iterator it(body.begin(), body.end(), polygon), end; it != end; ++it) polygons.insert((*it)[1]);
  for (const auto& token : highlighted) EXPECT_TRUE(polygons.count(token)) << token;
}

TEST(CustomMode, TheDriverPrintsTheOfferAndRefusesAChoiceItDoesNotOffer) {
  auto scan = integration::driver("scan");
  ASSERT_EQ(scan.status, 0) << scan.output;
  EXPECT_NE(scan.output.find("Operations: Roughing, Finishing, Pocket"), std::string::npos) << scan.output;
  EXPECT_NE(scan.output.find("pocket 0  Closed Pocket"), std::string::npos) << scan.output;

  // Named by the process: other checkouts' suites may run this test at the same time in the same folder.
  const std::string bad = testing::TempDir() + "/kelvane_bad_choices_" + std::to_string(getpid()) + ".json";
  const std::pair<const char*, const char*> cases[] = {
      {R"({"families": ["Engraving"]})", "family 'Engraving' is not offered"},
      {R"({"families": ["Pocket"], "rows": [{"family": "pocket", "index": 0, "rough": "D99.0mm"}]})",
       "no 'D99.0mm' offered"},
      {R"({"families": ["Pocket"], "rows": [{"family": "pocket", "index": 12, "rough": "D6.0mm"}]})",
       "pocket row 12 is not shown"}};
  for (const auto& [choices, says] : cases) {
    std::ofstream(bad) << choices;
    auto r = integration::driver("run --custom " + bad);
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find(says), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Operation \""), std::string::npos) << r.output;
  }
  std::remove(bad.c_str());
}

// A choice file is refused before the part is opened and before its bytes are read: a FIFO that never ends,
// a file far larger than any choices (sparse here, so the test writes nothing), an index past the int range.
TEST(CustomMode, ChoiceFilesThatCannotBeChoicesAreRefusedInOneLine) {
  const std::string dir = testing::TempDir() + "/kelvane_choice_files_" + std::to_string(getpid());
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  const std::string fifo = dir + "/fifo.json", huge = dir + "/huge.json", far = dir + "/far.json",
                    below = dir + "/below.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  {
    std::ofstream(huge) << R"({"families": ["Pocket"]})";
    ASSERT_EQ(::truncate(huge.c_str(), 256L * 1024 * 1024), 0);
  }
  std::ofstream(far)
      << R"({"families": ["Pocket"], "rows": [{"family": "pocket", "index": 99999999999, "rough": "D6.0mm"}]})";
  std::ofstream(below)
      << R"({"families": ["Pocket"], "rows": [{"family": "pocket", "index": -2147483649, "rough": "D6.0mm"}]})";
  const std::pair<std::string, const char*> cases[] = {{fifo, "Not a regular file"},
                                                       {huge, "is larger than 4 MB"},
                                                       {far, "pocket row index 99999999999 is out of range"},
                                                       {below, "pocket row index -2147483649 is out of range"}};
  for (const auto& [file, says] : cases) {
    // The FIFO has no writer: a driver that opened it to read would wait here for ever.
    auto r =
        integration::shell("timeout 60 " + std::string(KELVANE_BINARY_DIR) + "/bin/kelvane-sim run --custom " + file);
    EXPECT_EQ(r.status, 2) << file << ": " << r.output;
    EXPECT_NE(r.output.find(says), std::string::npos) << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    EXPECT_EQ(r.output.find("Part: "), std::string::npos) << r.output;
  }
  for (const auto& file : {fifo, huge, far, below}) std::remove(file.c_str());
  ::rmdir(dir.c_str());
}

}  // namespace

// The run's picture draws what the host computed: one toolpath group per computed 2.5D or hole operation, each
// with its polylines, named after its operation.
TEST(RunPicture, DrawsEveryComputedToolpathInItsOwnColour) {
  const integration::TempFolder folder;
  ASSERT_FALSE(folder.path.empty());
  const std::string svg = folder.file("run_picture.svg");
  auto r = integration::driver("run --svg " + svg);
  ASSERT_EQ(r.status, 0) << r.output;
  std::ifstream in(svg);
  std::stringstream text;
  text << in.rdbuf();
  const std::string body = text.str();
  EXPECT_TRUE(well_formed(body));
  const std::regex group(
      R"re(<g class="toolpath" data-operation="\d+" stroke="[^"]+"(?: stroke-dasharray="[^"]+")?><title>([^<]+)</title>)re");
  std::vector<std::string> drawn;
  for (std::sregex_iterator it(body.begin(), body.end(), group), end; it != end; ++it) drawn.push_back((*it)[1]);
  ASSERT_FALSE(drawn.empty());
  // Every operation the tree reports a computed result for is drawn; 3D operations have none.
  size_t computed = 0;
  for (size_t at = r.output.find("Operation \""); at != std::string::npos; at = r.output.find("Operation \"", at + 1)) {
    const size_t next = r.output.find("Operation \"", at + 1);
    const std::string block = r.output.substr(at, next == std::string::npos ? std::string::npos : next - at);
    if (block.find("cycle") != std::string::npos) ++computed;
  }
  EXPECT_EQ(drawn.size(), computed);
  EXPECT_NE(body.find("<polyline points=\""), std::string::npos);
}
