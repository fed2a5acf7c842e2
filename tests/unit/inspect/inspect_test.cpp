// kelvane-sim inspect on the sample part and on real parts, and how it refuses bad input.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>
#include "tests/support/testdata.h"

namespace {

namespace fs = std::filesystem;

const std::string kDriver = std::string(KELVANE_BINARY_DIR) + "/bin/kelvane-sim";
const std::string kTestData = kelvane_test::testdataDir();

// The exit status is -1 when the command did not end by a normal exit, so no expected status can
// match it.
struct DriverRun {
  int status;
  std::string out, err;
};

// A file that cannot be opened reads as an empty string, with no error raised.
std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Makes one shell word of any text. A quote inside closes the string, adds an escaped quote and
// opens it again: it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs the driver through the shell and waits for it, with both streams sent to files in a folder
// named by process id, so test processes running side by side do not overwrite each other's
// output.
DriverRun inspect(const std::vector<std::string>& args) {
  auto dir = fs::temp_directory_path() / ("kelvane_inspect_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string cmd = quote(kDriver) + " inspect";
  for (const auto& a : args) cmd += " " + quote(a);
  cmd += " >" + quote((dir / "out").string()) + " 2>" + quote((dir / "err").string());
  int raw = std::system(cmd.c_str());
  // std::system returns a wait status, not an exit code, hence the macros. Braced initializers are
  // evaluated left to right, and both files are read here before the folder is removed.
  DriverRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir / "out"), slurp(dir / "err")};
  fs::remove_all(dir);
  return r;
}

// The JSON file lies beside the folder that inspect() deletes, not in it, so it is still there to
// be parsed after the run. A missing file gives a null value, which expectWellFormed refuses as no
// object.
nlohmann::json inspectJson(std::vector<std::string> args, DriverRun* run = nullptr) {
  auto json = fs::temp_directory_path() / ("kelvane_inspect_" + std::to_string(::getpid()) + ".json");
  args.push_back("--json");
  args.push_back(json.string());
  DriverRun r = inspect(args);
  if (run) *run = r;
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in a
  // function that returns JSON.
  EXPECT_EQ(r.status, 0) << r.err;
  std::ifstream in(json);
  if (!in) return nullptr;
  auto j = nlohmann::json::parse(in);
  fs::remove(json);
  return j;
}

// Holds the rules that apply to any part. A face's stepName need only be a string here and may be
// empty; the MFCAD test asks for more.
void expectWellFormed(const nlohmann::json& j) {
  ASSERT_TRUE(j.is_object());
  ASSERT_FALSE(j["bodies"].empty());
  for (const auto& b : j["bodies"]) {
    EXPECT_FALSE(b["token"].get<std::string>().empty());
    for (const auto& f : b["faces"]) {
      EXPECT_FALSE(f["token"].get<std::string>().empty());
      int t = f["surfaceType"];
      EXPECT_TRUE(t >= 0 && t <= 7);
      EXPECT_GT(f["area"].get<double>(), 0);
      EXPECT_TRUE(f["stepName"].is_string());
      ASSERT_TRUE(f["loops"].is_array());
      // The edge count is reported twice, as a number and as the length of the list, and the two
      // must agree.
      for (const auto& l : f["loops"]) EXPECT_EQ(l["edges"].size(), l["coEdgeCount"].get<size_t>());
    }
  }
}

TEST(Inspect, SamplePartByDefault) {
  DriverRun run;
  auto j = inspectJson({}, &run);
  expectWellFormed(j);
  EXPECT_NE(run.out.find("sample_plate.step"), std::string::npos);
  EXPECT_NE(run.out.find("Body B1"), std::string::npos);
  EXPECT_NE(run.out.find("Faces by surface type: plane"), std::string::npos);
  EXPECT_EQ(j["setup"]["zAxis"], nlohmann::json({0.0, 0.0, 1.0}));
  // Origin at the stock top.
  EXPECT_NEAR(j["setup"]["origin"][2].get<double>(), 2.5, 1e-9);
  EXPECT_GT(j["bodies"][0]["surfaceTypeCounts"]["cylinder"].get<int>(), 10);
}

// The sample part again, so the z axis of -1 is the reverse of the +1 it has without --flip.
TEST(Inspect, SetupOptions) {
  auto j = inspectJson({"--flip", "--stock-offset", "2", "--scale", "2"});
  expectWellFormed(j);
  EXPECT_EQ(j["setup"]["zAxis"], nlohmann::json({0.0, 0.0, -1.0}));
  EXPECT_NEAR(j["setup"]["stockMax"][0].get<double>(), 40.2, 1e-9);
  EXPECT_NEAR(j["setup"]["stockMin"][2].get<double>(), -0.2, 1e-9);
}

TEST(Inspect, Ctc02) {
  auto j = inspectJson({kTestData + "/nist/nist_ctc_02_asme1_ap242.stp"});
  expectWellFormed(j);
  EXPECT_EQ(j["bodies"][0]["faces"].size(), 487u);
  EXPECT_EQ(j["bodies"][0]["surfaceTypeCounts"]["cylinder"], 224);
}

// CTC-04 holds one face in an open shell of its own, outside the solid: the design leaves it out and says so.
TEST(Inspect, WhatTheFileHoldsOutsideItsSolidIsNamed) {
  DriverRun run;
  auto j = inspectJson({kelvane_test::testdata("nist/nist_ctc_04_asme1_rd.stp")}, &run);
  EXPECT_EQ(j["dropped"], nlohmann::json::array({"1 open shell of 1 face outside every solid"}));
  EXPECT_NE(run.out.find("Dropped: 1 open shell of 1 face outside every solid\n"), std::string::npos);
  EXPECT_EQ(j["bodies"].size(), 1u);
  // A part with nothing left out still has the key, with an empty array and not null.
  EXPECT_EQ(inspectJson({kTestData + "/nist/nist_ctc_02_asme1_ap242.stp"})["dropped"], nlohmann::json::array());
}

TEST(Inspect, MfcadPartsWithTheirStepNames) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(kTestData + "/mfcad")) {
    // Other files in the folder are passed over and not counted in n.
    if (e.path().extension() != ".step") continue;
    ++n;
    SCOPED_TRACE(e.path().filename().string());
    DriverRun run;
    auto j = inspectJson({e.path().string(), "--scale", "10"}, &run);
    expectWellFormed(j);
    for (const auto& f : j["bodies"][0]["faces"]) EXPECT_FALSE(f["stepName"].get<std::string>().empty());
    EXPECT_NE(run.out.find("step \""), std::string::npos);
  }
  // Without this count an empty or partly filled folder would pass, since the loop would simply
  // check fewer parts.
  EXPECT_EQ(n, 12);
}

// Status 1 stands for a file that cannot be used, 2 for a wrong command line. The folder's name
// differs from the one in inspect(), which is deleted after each run and would take these inputs
// with it after the first case.
TEST(Inspect, BadInputGetsOneClearLineAndAnExitStatus) {
  auto dir = fs::temp_directory_path() / ("kelvane_inspect_bad_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // driver starts.
  std::ofstream(dir / "notes.step") << "just some text\n";
  // A complete STEP file whose only entity is a point: it gets past the check that refuses
  // notes.step and fails for want of a solid.
  std::ofstream(dir / "empty.step") << "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
                                       "FILE_NAME('','',(''),(''),'','','');\nFILE_SCHEMA(('AUTOMOTIVE_DESIGN'));\n"
                                       "ENDSEC;\nDATA;\n#1=CARTESIAN_POINT('',(0.,0.,0.));\nENDSEC;\n"
                                       "END-ISO-10303-21;\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{(dir / "missing.step").string()}, 1, "cannot open STEP file"},
      {{(dir / "notes.step").string()}, 1, "not a STEP file"},
      {{(dir / "empty.step").string()}, 1, "no solid in STEP file"},
      {{"--frobnicate"}, 2, "unknown option '--frobnicate'"},
      {{"--scale", "-1"}, 2, "--scale must be positive"},
      {{"--stock-offset", "ten"}, 2, "--stock-offset needs a number"},
      {{"--json"}, 2, "--json needs a value"},
      {{"a.step", "b.step"}, 2, "one part at a time"},
  };
  for (const auto& c : cases) {
    DriverRun r = inspect(c.args);
    EXPECT_EQ(r.status, c.status) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // One newline in all: the message is a single finished line, with no usage text or second
    // error after it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  fs::remove_all(dir);
}

}  // namespace
