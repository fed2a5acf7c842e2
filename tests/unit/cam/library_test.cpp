// Tool libraries: the host's JSON format in millimetres and inches, broken and missing files, paths that would
// leave the local library folder, queries, and the folder listing.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "cam_fixture.h"
#include "host/sim/cam/cam_tools.h"
#include "host/sim/speed_settings.h"
#include "tests/unit/common/file_kinds.h"

namespace camtest {
namespace {

namespace fs = std::filesystem;

class Libraries : public CamFixture {
 protected:
  fs::path local() const { return sim::localLibraryFolder(); }
  void write(const fs::path& file, const std::string& text) const {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  static double number(const host::Ptr<host::Tool>& t, const std::string& name) {
    auto p = t->parameters()->itemByName(name);
    if (!p) throw std::runtime_error("no " + name);
    if (auto i = host::cast<host::IntegerParameterValue>(p->value())) return static_cast<double>(i->value());
    return host::cast<host::FloatParameterValue>(p->value())->value();
  }
  static std::string text(const host::Ptr<host::Tool>& t, const std::string& name) {
    return host::cast<host::StringParameterValue>(t->parameters()->itemByName(name)->value())->value();
  }
  std::vector<host::Ptr<host::Tool>> query(const host::Ptr<host::ToolLibrary>& lib,
                                           std::vector<std::pair<std::string, host::ValueInput>> criteria) {
    auto q = lib->createQuery();
    for (auto& [n, v] : criteria) q->criteria()->add(n, v);
    std::vector<host::Ptr<host::Tool>> out;
    for (auto& r : q->execute()) out.push_back(r->tool());
    return out;
  }
};

const char kInchLibrary[] = R"({"data": [
  {"type": "flat end mill", "description": "1/4 in 4FL", "product-id": "IN-250", "unit": "inches",
   "geometry": {"DC": 0.25, "NOF": 4, "LCF": 0.75, "OAL": 2.5, "RE": 0},
   "post-process": {"number": 7}},
  {"type": "thread mill", "description": "thread mill", "unit": "inches",
   "geometry": {"DC": 0.2, "thread-pitch": 0.05, "NOF": 3}},
  {"type": "holder", "description": "a holder is not a cutter"},
  {"type": "spot drill", "unit": "millimeters", "geometry": {"DC": 6, "SIG": 90}}
], "version": 20})";

TEST_F(Libraries, MetricSampleToolsCarryHostUnits) {
  auto lib = library();
  ASSERT_TRUE(lib);
  EXPECT_GT(lib->count(), 50u);
  auto t = tool("flat end mill", 6);
  EXPECT_EQ(number(t, "tool_diameter"), 0.6);  // exactly: a 6 mm tool must read back as 6.0 mm
  EXPECT_EQ(number(t, "tool_numberOfFlutes"), 3);
  EXPECT_EQ(text(t, "tool_type"), "flat end mill");
  EXPECT_EQ(t->parameters()->itemByName("tool_type")->expression(), "'flat end mill'");
  EXPECT_EQ(text(t, "tool_productId"), "OX-FEM-0600");
  EXPECT_EQ(t->description(), "6mm Flat End Mill 3FL");
  EXPECT_NE(t->toJson().find("\"product-id\""), std::string::npos);
  auto tap = tool("tap right hand", 12);
  EXPECT_NEAR(number(tap, "tool_threadPitch"), 0.175, 1e-12);
  auto spot = tool("spot drill", 10);
  EXPECT_NEAR(number(spot, "tool_tipAngle"), 90 * M_PI / 180, 1e-12);
  auto mills = library("Milling Tools (Metric).json");
  ASSERT_TRUE(mills);
  EXPECT_FALSE(query(mills, {{"tool_type", host::ValueInput::createByString("ball end mill")}}).empty());
}

TEST_F(Libraries, InchLibrariesConvertToCentimetres) {
  write(local() / "imperial" / "inch.json", kInchLibrary);
  auto lib = library("imperial/inch.json");
  ASSERT_TRUE(lib);
  ASSERT_EQ(lib->count(), 3u);  // the holder is left out
  auto mill = lib->item(0);
  EXPECT_NEAR(number(mill, "tool_diameter"), 0.635, 1e-12);
  EXPECT_NEAR(number(mill, "tool_fluteLength"), 1.905, 1e-12);
  EXPECT_EQ(number(mill, "tool_numberOfFlutes"), 4);
  EXPECT_EQ(number(mill, "tool_number"), 7);
  EXPECT_EQ(mill->parameters()->itemByName("tool_diameter")->expression(), "0.25 in");
  EXPECT_NEAR(number(lib->item(1), "tool_maximumThreadPitch"), 0.127, 1e-12);
  EXPECT_NEAR(number(lib->item(2), "tool_diameter"), 0.6, 1e-12);  // units are per tool
  EXPECT_FALSE(mill->parameters()->itemByName("tool_threadPitch"));
  // The entry as the file gives it, its names in the file's order.
  EXPECT_EQ(mill->toJson(), R"({"type":"flat end mill","description":"1/4 in 4FL","product-id":"IN-250",)"
                            R"("unit":"inches","geometry":{"DC":0.25,"NOF":4,"LCF":0.75,"OAL":2.5,"RE":0},)"
                            R"("post-process":{"number":7}})");
}

TEST_F(Libraries, BrokenOrMissingLibrariesGiveNull) {
  const std::pair<const char*, const char*> files[] = {
      {"empty.json", ""},          {"text.json", "this is not JSON"},   {"cut.json", R"({"data": [{"type": "drill")"},
      {"array.json", "[1, 2, 3]"}, {"nodata.json", R"({"tools": []})"}, {"datanumber.json", R"({"data": 5})"},
  };
  for (const auto& [name, content] : files) {
    write(local() / name, content);
    EXPECT_FALSE(library(name)) << name;
  }
  write(local() / "deep.json",
        R"({"data": [{"type": "drill", "geometry": )" + std::string(200000, '[') + std::string(200000, ']') + "}]}");
  EXPECT_FALSE(library("deep.json"));
  fs::create_directories(local() / "folder.json");
  EXPECT_FALSE(library("folder.json"));
  EXPECT_FALSE(library("missing.json"));
  EXPECT_FALSE(library("Orrimax Tools Library"));  // names are exact
}

// A library is parsed once while its file stays the same, yet every opening behaves as a fresh read: a file
// rewritten in place (same size, same second) gives its new tools, a broken rewrite gives null, and a tool
// changed through one opening is unchanged in the next.
TEST_F(Libraries, EveryOpeningSeesTheFileAsItIsNow) {
  auto lib = [&](const std::string& dc) {
    return R"({"data": [{"type": "flat end mill", "description": "mill", "unit": "millimeters",
                         "geometry": {"DC": )" +
           dc + R"(, "NOF": 2}}]})";
  };
  write(local() / "shop.json", lib("6.0"));
  auto first = library("shop.json");
  ASSERT_TRUE(first);
  EXPECT_EQ(number(first->item(0), "tool_diameter"), 0.6);
  first->item(0)->parameters()->itemByName("tool_diameter")->setExpression("8 mm");
  EXPECT_EQ(number(first->item(0), "tool_diameter"), 0.8);
  EXPECT_EQ(number(library("shop.json")->item(0), "tool_diameter"), 0.6);
  EXPECT_NE(library("shop.json")->item(0), library("shop.json")->item(0));

  write(local() / "shop.json", lib("9.0"));
  EXPECT_EQ(number(library("shop.json")->item(0), "tool_diameter"), 0.9);
  write(local() / "shop.json", "{\"data\": [");
  EXPECT_FALSE(library("shop.json"));
  write(local() / "shop.json", lib("6.0"));
  EXPECT_EQ(number(library("shop.json")->item(0), "tool_diameter"), 0.6);
  // Edited over and over: every version reads as itself, and so does an old one written back.
  for (int mm = 1; mm <= 20; ++mm) {
    write(local() / "shop.json", lib(std::to_string(mm) + ".0"));
    EXPECT_DOUBLE_EQ(number(library("shop.json")->item(0), "tool_diameter"), mm / 10.0);
  }
  write(local() / "shop.json", lib("2.0"));
  EXPECT_DOUBLE_EQ(number(library("shop.json")->item(0), "tool_diameter"), 0.2);
}

// The tools of every opening read one kept parse until one is written. Whichever way a tool is written, the
// change shows through that tool's handles and values (those taken before the write too) and its library's
// queries, and nowhere else: not in another opening made before or after, not in the next tool of the same
// opening; and a second write keeps the first. The same holds with the host's shortcuts off.
TEST_F(Libraries, AChangedToolIsThatOpeningsAlone) {
  write(local() / "shared.json", R"({"data": [
    {"type": "flat end mill", "description": "mill", "unit": "millimeters", "geometry": {"DC": 6, "NOF": 2},
     "post-process": {"number": 3, "comment": "shop"}},
    {"type": "flat end mill", "description": "twin", "unit": "millimeters", "geometry": {"DC": 6, "NOF": 2}}
  ]})");
  using Params = host::Ptr<host::CAMParameters>;
  using Write = void (*)(const Params&);
  const struct {
    const char* way;
    Write change;
  } writes[] = {
      {"expression", [](const Params& ps) { ps->itemByName("tool_diameter")->setExpression("8 mm"); }},
      {"number value",
       [](const Params& ps) {
         host::cast<host::FloatParameterValue>(ps->itemByName("tool_diameter")->value())->setValue(0.8);
       }},
      {"item by position",
       [](const Params& ps) {
         for (size_t i = 0; i < ps->count(); ++i)
           if (ps->item(i)->name() == "tool_diameter") ps->item(i)->setExpression("0.8 cm");
       }},
  };
  auto diameterQuery = [&](const host::Ptr<host::ToolLibrary>& lib) {
    return query(lib, {{"tool_diameter", host::ValueInput::createByReal(0.8)}}).size();
  };
  sim::SpeedScope settings;
  for (bool fast : {true, false}) {
    settings.set(fast ? sim::SpeedSettings::fast() : sim::SpeedSettings::reference());
    for (const auto& w : writes) {
      SCOPED_TRACE(std::string(w.way) + (fast ? "" : ", reference host"));
      auto before = library("shared.json"), mine = library("shared.json");
      ASSERT_TRUE(before && mine);
      auto tool = mine->item(0);
      auto params = tool->parameters();
      auto earlyHandle = params->itemByName("tool_diameter");
      auto earlyValue = host::cast<host::FloatParameterValue>(earlyHandle->value());
      auto flutes = params->itemByName("tool_numberOfFlutes");
      w.change(params);
      auto after = library("shared.json");

      EXPECT_EQ(tool->parameters(), params);
      EXPECT_EQ(number(tool, "tool_diameter"), 0.8);
      EXPECT_EQ(earlyHandle->expression(), params->itemByName("tool_diameter")->expression());
      EXPECT_EQ(earlyValue->value(), 0.8);
      EXPECT_EQ(diameterQuery(mine), 1u);
      host::cast<host::IntegerParameterValue>(flutes->value())->setValue(4);
      host::cast<host::StringParameterValue>(params->itemByName("tool_comment")->value())->setValue("mine");
      EXPECT_EQ(number(tool, "tool_diameter"), 0.8);
      EXPECT_EQ(number(tool, "tool_numberOfFlutes"), 4);
      EXPECT_EQ(text(tool, "tool_comment"), "mine");

      EXPECT_EQ(number(mine->item(1), "tool_diameter"), 0.6);
      for (const auto& other : {before, after}) {
        EXPECT_EQ(number(other->item(0), "tool_diameter"), 0.6);
        EXPECT_EQ(number(other->item(0), "tool_numberOfFlutes"), 2);
        EXPECT_EQ(text(other->item(0), "tool_comment"), "shop");
        EXPECT_EQ(diameterQuery(other), 0u);
      }
    }
  }
}

TEST_F(Libraries, BadEntriesAreLeftOutAndTheRestLoads) {
  write(local() / "mixed.json", R"({"data": [
    5, {"description": "no type"}, {"type": 7},
    {"type": "drill", "unit": "millimeters", "geometry": {"DC": "six", "NOF": 2}},
    {"type": "drill", "unit": "millimeters", "geometry": {"DC": 6.8}}]})");
  auto lib = library("mixed.json");
  ASSERT_TRUE(lib);
  ASSERT_EQ(lib->count(), 2u);
  EXPECT_FALSE(lib->item(0)->parameters()->itemByName("tool_diameter"));
  EXPECT_EQ(number(lib->item(0), "tool_numberOfFlutes"), 2);
  EXPECT_NEAR(number(lib->item(1), "tool_diameter"), 0.68, 1e-12);
}

TEST_F(Libraries, PathsLeavingTheLocalFolderAreRefused) {
  // A readable library right outside the folder, and one inside, so only the path rule can refuse.
  write(fs::path(host_->appData()) / "outside.json", R"({"data": []})");
  write(local() / "sub" / "inside.json", R"({"data": []})");
  ASSERT_TRUE(library("sub/inside.json"));
  fs::create_symlink(fs::path(host_->appData()) / "outside.json", local() / "link.json");
  const std::string refused[] = {
      "../../../../outside.json",
      "sub/../../../../../outside.json",
      "sub/../inside.json",
      (fs::path(host_->appData()) / "outside.json").string(),
      "sub\\inside.json",
      "C:/outside.json",
      "",
      "link.json",
  };
  for (const auto& path : refused) EXPECT_FALSE(library(path)) << path;
  auto libs = host::CAMManager::get()->libraryManager()->toolLibraries();
  for (const char* url :
       {"toollibraryroot://Cloud/Orrimax Tools Library.json", "toollibraryroot://LocalOrrimax Tools Library.json",
        "Orrimax Tools Library.json", "file:///etc/passwd"})
    EXPECT_FALSE(libs->toolLibraryAtURL(host::URL::create(url))) << url;
  EXPECT_FALSE(libs->toolLibraryAtURL(nullptr));
}

TEST_F(Libraries, WithoutAppDataThereIsNoLocalLibrary) {
  std::string saved = std::getenv("APPDATA");
  unsetenv("APPDATA");
  EXPECT_FALSE(library());
  setenv("APPDATA", saved.c_str(), 1);
  EXPECT_TRUE(library());
}

TEST_F(Libraries, QueriesCompareTextExactlyAndNumbersWithinTolerance) {
  auto lib = library();
  auto s = [](const char* t) { return host::ValueInput::createByString(t); };
  auto r = [](double v) { return host::ValueInput::createByReal(v); };
  EXPECT_TRUE(query(lib, {{"tool_type", s("Flat End Mill")}}).empty());
  EXPECT_TRUE(query(lib, {{"tool_type", s("flat end mill ")}}).empty());
  EXPECT_TRUE(query(lib, {{"tool_colour", s("red")}}).empty());
  // Targets computed in the add-in differ from the file's texts in the last bits.
  auto taps = query(
      lib, {{"tool_type", s("tap right hand")}, {"tool_diameter", r(4 / 10.0)}, {"tool_threadPitch", r(0.7 / 10.0)}});
  ASSERT_EQ(taps.size(), 1u);
  EXPECT_EQ(text(taps[0], "tool_productId"), "OX-TAP-M040");
  EXPECT_EQ(query(lib, {{"tool_type", s("drill")}, {"tool_diameter", r(0.68 + 5e-7)}}).size(), 1u);
  EXPECT_TRUE(query(lib, {{"tool_type", s("drill")}, {"tool_diameter", r(0.68 + 5e-5)}}).empty());
  // A number never matches text, nor text a number.
  EXPECT_TRUE(query(lib, {{"tool_type", r(1.0)}}).empty());
  EXPECT_TRUE(query(lib, {{"tool_diameter", s("0.6")}}).empty());
  // Results keep library order.
  auto drills = query(lib, {{"tool_type", s("drill")}});
  ASSERT_GT(drills.size(), 30u);
  for (size_t i = 1; i < drills.size(); ++i)
    EXPECT_LE(number(drills[i - 1], "tool_number"), number(drills[i], "tool_number"));
  auto all = query(lib, {});
  EXPECT_EQ(all.size(), lib->count());
}

TEST_F(Libraries, SampleLibrariesHoldTheTapDrillsAndTaps) {
  auto lib = library();
  auto s = [](const char* t) { return host::ValueInput::createByString(t); };
  for (double d : {1.6, 2.05, 2.5, 3.3, 4.2, 5.0, 6.8, 8.5, 10.2})
    EXPECT_EQ(query(lib, {{"tool_type", s("drill")}, {"tool_diameter", host::ValueInput::createByReal(d / 10)}}).size(),
              1u)
        << d;
  const std::pair<double, double> taps[] = {{2, 0.4}, {2.5, 0.45}, {3, 0.5},  {4, 0.7},  {5, 0.8},
                                            {6, 1.0}, {8, 1.25},   {10, 1.5}, {12, 1.75}};
  for (auto [nom, pitch] : taps)
    EXPECT_EQ(query(lib, {{"tool_type", s("tap right hand")},
                          {"tool_diameter", host::ValueInput::createByReal(nom / 10)},
                          {"tool_threadPitch", host::ValueInput::createByReal(pitch / 10)}})
                  .size(),
              1u)
        << nom;
  for (const char* type : {"flat end mill", "ball end mill", "bull nose end mill", "spot drill", "center drill",
                           "thread mill", "chamfer mill"})
    EXPECT_FALSE(query(lib, {{"tool_type", s(type)}}).empty()) << type;
}

// A library read ahead gives, whatever happens to its file meanwhile, what the file holds when it is opened;
// opened at once, before or while it is read, it gives the same.
TEST_F(Libraries, LibrariesReadAheadGiveWhatTheFileHoldsWhenOpened) {
  auto lib = [](const std::string& dc) {
    return R"({"data": [{"type": "flat end mill", "description": "mill", "unit": "millimeters",
                         "geometry": {"DC": )" +
           dc + R"(, "NOF": 2}}]})";
  };
  struct Case {
    const char* name;
    std::string before;
    std::function<void(const fs::path&)> after;
    double diameter;  // after the change; 0: no library
  };
  const Case cases[] = {
      {"unchanged", lib("6.0"), [](const fs::path&) {}, 0.6},
      {"rewritten", lib("6.0"), [&](const fs::path& f) { write(f, lib("9.0")); }, 0.9},
      {"broken", lib("6.0"), [&](const fs::path& f) { write(f, "{\"data\": ["); }, 0},
      {"removed", lib("6.0"), [](const fs::path& f) { fs::remove(f); }, 0},
      {"mended", "{\"data\": [", [&](const fs::path& f) { write(f, lib("7.0")); }, 0.7},
      {"never one", "not JSON", [](const fs::path&) {}, 0},
  };
  for (int round = 0; round < 10; ++round)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
      const fs::path file = local() / "ahead" / (std::string(c.name) + ".json");
      write(file, c.before);
      sim::SimToolLibrary::readAhead(file.string());
      if (round % 2) c.after(file);
      auto opened = library("ahead/" + std::string(c.name) + ".json");
      const double expected = round % 2 ? c.diameter : c.before == lib("6.0") ? 0.6 : 0;
      std::error_code ec;
      fs::remove(file, ec);
      if (expected == 0) {
        EXPECT_FALSE(opened);
        continue;
      }
      ASSERT_TRUE(opened);
      ASSERT_EQ(opened->count(), 1u);
      EXPECT_EQ(number(opened->item(0), "tool_diameter"), expected);
    }
}

TEST_F(Libraries, TheLocalFolderListsLibrariesAndSubFolders) {
  write(local() / "shop" / "b.json", R"({"data": []})");
  write(local() / "shop" / "a.JSON", R"({"data": []})");
  write(local() / "shop" / ".hidden.json", R"({"data": []})");
  write(local() / "shop" / "notes.txt", "x");
  auto libs = host::CAMManager::get()->libraryManager()->toolLibraries();
  auto root = libs->urlByLocation(host::LibraryLocations::LocalLibraryLocation);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->toString(), "toollibraryroot://Local");
  EXPECT_FALSE(libs->urlByLocation(host::LibraryLocations::CloudLibraryLocation));
  std::vector<std::string> assets;
  for (auto& u : libs->childAssetURLs(root)) assets.push_back(u->toString());
  EXPECT_EQ(assets, (std::vector<std::string>{"toollibraryroot://Local/Milling Tools (Metric).json",
                                              "toollibraryroot://Local/Orrimax Tools Library.json"}));
  auto folders = libs->childFolderURLs(root);
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0]->toString(), "toollibraryroot://Local/shop");
  std::vector<std::string> shop;
  for (auto& u : libs->childAssetURLs(folders[0])) shop.push_back(u->toString());
  EXPECT_EQ(shop,
            (std::vector<std::string>{"toollibraryroot://Local/shop/a.JSON", "toollibraryroot://Local/shop/b.json"}));
  EXPECT_TRUE(libs->toolLibraryAtURL(libs->childAssetURLs(folders[0])[0]));
  EXPECT_TRUE(libs->childAssetURLs(host::URL::create("toollibraryroot://Local/../..")).empty());
}

// A FIFO, a device or a link loop in a library's place is no library, and asking for it never hangs.
TEST_F(Libraries, OnlyARegularFileIsALibrary) {
  fs::create_directories(local());
  for (const auto& kind : kelvane::testing::non_regular_kinds()) {
    SCOPED_TRACE(kind.name);
    const std::string name = std::string(kind.name) + ".json";
    if (!kind.make((local() / name).string())) continue;
    EXPECT_FALSE(library(name));
    EXPECT_THROW(sim::SimToolLibrary::fromFile((local() / name).string()), host::HostError);
  }
}

// The sample libraries go only where no entry of their name is: a user's own library, a link and whatever
// it leads to stay as they are; the others are installed whole.
TEST_F(Libraries, SampleLibrariesNeverReplaceAUsersEntry) {
  std::vector<std::string> samples;
  for (const auto& e : fs::directory_iterator(sim::sampleLibraryFolder()))
    if (e.path().extension() == ".json") samples.push_back(e.path().filename().string());
  ASSERT_GE(samples.size(), 2u);
  const auto folder_of = [](const fs::path& appdata) {
    return appdata / "Autodesk" / "CAM360" / "libraries" / "Local";
  };
  const auto content = [](const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // A user's own file and a link to a file elsewhere.
  const fs::path mine = fs::path(host_->appData()) / "mine";
  write(folder_of(mine) / samples[0], "my own library");
  write(mine / "elsewhere.json", "kept elsewhere");
  fs::create_symlink(mine / "elsewhere.json", folder_of(mine) / samples[1]);
  EXPECT_EQ(sim::installSampleLibraries(mine.string()), folder_of(mine).string());
  EXPECT_EQ(content(folder_of(mine) / samples[0]), "my own library");
  EXPECT_EQ(content(mine / "elsewhere.json"), "kept elsewhere");
  EXPECT_TRUE(fs::is_symlink(folder_of(mine) / samples[1]));
  // A link that leads nowhere is not followed; a free name gets the whole sample, and again changes nothing.
  const fs::path other = fs::path(host_->appData()) / "other";
  fs::create_directories(folder_of(other));
  fs::create_symlink(other / "nowhere.json", folder_of(other) / samples[0]);
  for (int round = 0; round < 2; ++round) {
    EXPECT_NO_THROW(sim::installSampleLibraries(other.string()));
    EXPECT_FALSE(fs::exists(other / "nowhere.json"));
    EXPECT_EQ(content(folder_of(other) / samples[1]), content(fs::path(sim::sampleLibraryFolder()) / samples[1]));
  }
  for (const auto& e : fs::directory_iterator(folder_of(other))) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

// What an interrupted copy of a sample left beside it goes with the install that copies the sample; temporary
// files of other names stay, and an install that finds every sample there makes nothing.
TEST_F(Libraries, InstallingTheSamplesRemovesWhatAnInterruptedCopyLeft) {
  std::vector<std::string> samples;
  for (const auto& e : fs::directory_iterator(sim::sampleLibraryFolder()))
    if (e.path().extension() == ".json") samples.push_back(e.path().filename().string());
  ASSERT_GE(samples.size(), 2u);
  const fs::path appdata = fs::path(host_->appData()) / "interrupted";
  const fs::path folder = appdata / "Autodesk" / "CAM360" / "libraries" / "Local";
  const fs::path leftover = folder / ("." + samples[0] + ".4242.1.tmp");
  const fs::path others = folder / ".mine.json.4242.0.tmp";
  write(leftover, "{\"data\": [");
  write(others, "someone else's");
  sim::installSampleLibraries(appdata.string());
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_TRUE(fs::is_regular_file(folder / samples[0]));
  EXPECT_TRUE(fs::exists(others));
  const auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto before = listing();
  sim::installSampleLibraries(appdata.string());
  EXPECT_EQ(listing(), before);
}

}  // namespace
}  // namespace camtest
