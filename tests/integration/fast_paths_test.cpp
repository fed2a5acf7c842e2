// The simulated host's kept results and shortcuts (per-loop classifiers, kept boxes, the kept library parse) must
// not change a single byte of what a run makes: each part is programmed twice by the driver, once with them and
// once with KELVANE_SIM_REFERENCE=1, from above and from below, and the CAM trees and printed output compared.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/integration/driver_run.h"
#include "tests/support/testdata.h"

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Folder {
  fs::path path;
  Folder() {
    std::string t = (fs::temp_directory_path() / "kelvane-fast-paths-XXXXXX").string();
    path = mkdtemp(t.data()) ? fs::path(t) : fs::path();
  }
  ~Folder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

// The run's printed program, without the progress bar (the driver writes it to standard error, folded in here).
std::string program(const std::string& output) {
  std::istringstream in(output);
  std::string line, out;
  while (std::getline(in, line))
    if (line.rfind("[", 0) != 0) out += line + "\n";
  return out;
}

void compareBothWays(const std::string& part) {
  ASSERT_TRUE(fs::exists(part)) << part;
  for (const std::string flip : {"", " --flip"}) {
    Folder dir;
    ASSERT_FALSE(dir.path.empty());
    auto runWith = [&](const std::string& name, const std::string& env) {
      const fs::path json = dir.path / (name + ".json"), appdata = dir.path / name;
      fs::create_directories(appdata);
      auto r = integration::driver(
          "run '" + part + "'" + flip + " --appdata '" + appdata.string() + "' --json '" + json.string() + "'", env);
      return std::make_pair(r, readAll(json));
    };
    auto [fast, fastTree] = runWith("fast", "KELVANE_SIM_REFERENCE=0");
    auto [reference, referenceTree] = runWith("reference", "KELVANE_SIM_REFERENCE=1");
    SCOPED_TRACE(part + flip);
    EXPECT_EQ(fast.status, reference.status);
    ASSERT_FALSE(referenceTree.empty()) << reference.output;
    EXPECT_TRUE(fastTree == referenceTree) << "the CAM trees differ";
    EXPECT_EQ(program(fast.output), program(reference.output));
  }
}

TEST(FastPaths, LeaveTheSamplePlateByteIdentical) { compareBothWays(kelvane_test::sample_part("sample_plate.step")); }

// Its 3D roughing, planned on a few threads, machines the rest the operations before it left.
TEST(FastPaths, LeaveTheSampleMouldByteIdentical) { compareBothWays(kelvane_test::sample_part("sample_mould.step")); }

TEST(FastPaths, LeaveCtc02ByteIdentical) { compareBothWays(kelvane_test::ctc02()); }

TEST(FastPaths, LeaveTheMfcadPartsByteIdentical) {
  for (const auto& part : kelvane_test::testdataFiles("mfcad", ".step")) compareBothWays(part);
}

// Parts whose curved faces the bodies' boxes leave out, and whose boxes and areas are then computed ahead.
TEST(FastPaths, LeaveTheFreeformPartsByteIdentical) {
  for (const auto& part : kelvane_test::testdataFiles("freeform", ".stp")) compareBothWays(part);
}

}  // namespace
