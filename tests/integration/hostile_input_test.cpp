// Files made to break the host: STEP parts its kernel's reader cannot take, parts too large or too far out to
// machine, tool libraries too large to read. Each ends the command with one line and its exit status, under a
// memory limit and a time limit, never with a crash, a hang or the machine's memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "driver_run.h"
#include "tests/support/testdata.h"

namespace {

namespace fs = std::filesystem;

using integration::TempFolder;

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The sample plate with one line of its data replaced.
std::string plateWith(const std::string& line, const std::string& replacement) {
  std::string text = read(kelvane_test::sample_part("sample_plate.step"));
  const size_t at = text.find(line);
  EXPECT_NE(at, std::string::npos) << line;
  if (at != std::string::npos) text.replace(at, line.size(), replacement);
  return text;
}

// kelvane-sim with `args` under 4 GB of address space (the sanitizers reserve more than that for themselves) and
// ten minutes. `kernelFaults`: the file faults the kernel's reader, which catches its own fault and leaves the
// entities it had read allocated with no owner: the kernel's leak, not looked for then.
integration::Run limitedDriver(const std::string& args, bool kernelFaults = false) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  std::string limit;
#else
  std::string limit = "ulimit -v 4194304 && ";
#endif
#if defined(__SANITIZE_ADDRESS__)
  if (kernelFaults) limit += "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" ";
#else
  (void)kernelFaults;
#endif
  return integration::shell(limit + "timeout 600 " + std::string(KELVANE_BINARY_DIR) + "/bin/kelvane-sim " + args);
}

// One line, naming the command, and nothing else.
void expectOneLine(const integration::Run& r, const std::string& command, const std::string& text) {
  EXPECT_EQ(r.output.rfind("kelvane-sim " + command + ": ", 0), 0u) << r.output;
  EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
  EXPECT_NE(r.output.find(text), std::string::npos) << r.output;
}

TEST(HostileInput, StepFilesTheKernelCannotReadEndInOneLine) {
  TempFolder dir;
  const std::string axis = "#11 = AXIS2_PLACEMENT_3D('',#12,#13,#14);";
  const std::string point = "#12 = CARTESIAN_POINT('',(0.,0.,0.));";
  const std::string deep = std::string(70000, '(') + "0." + std::string(70000, ')');
  struct Case {
    const char* name;
    std::string text;
    std::string message;
    bool kernelFaults = false;
  };
  const Case cases[] = {
      {"lists nested 70,000 deep", plateWith(point, "#12 = CARTESIAN_POINT(''," + deep + ");"),
       "lists nested more than 256 deep"},
      {"an entity that refers to itself", plateWith(axis, "#11 = AXIS2_PLACEMENT_3D('',#11,#13,#14);"),
       "line 21: entity #11 refers to itself"},
      {"a reference to no entity", plateWith(axis, "#11 = AXIS2_PLACEMENT_3D('',#99999,#13,#14);"),
       "an entity refers to #99999, which the file does not define"},
      {"an entity number beyond the reader's int", plateWith(point, "#3000000012 = CARTESIAN_POINT('',(0.,0.,0.));"),
       "entity number #3000000012 is beyond"},
      // Well formed, but a direction where a point belongs: the kernel's fault is caught, and the entity left out.
      {"a reference of the wrong kind", plateWith(axis, "#11 = AXIS2_PLACEMENT_3D('',#13,#13,#14);"),
       "no solid in STEP file", true},
      // The placement of the part's representation: the whole part 1e200 mm out.
      {"one coordinate at 1e200", plateWith(point, "#12 = CARTESIAN_POINT('',(1.E+200,0.,0.));"),
       "a point of the part lies 1e+200 mm from the origin, beyond 1e+06 mm"},
      // A plane's origin: the face lies nowhere near its edges.
      {"a plane 1e200 mm out",
       plateWith("#45 = CARTESIAN_POINT('',(182.,96.,16.));", "#45 = CARTESIAN_POINT('',(1.E+200,96.,16.));"),
       "beyond 1e+06 mm from the origin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string part = dir.file("part.step");
    std::ofstream(part, std::ios::binary) << c.text;
    for (const char* command : {"inspect", "run"}) {
      SCOPED_TRACE(command);
      const integration::Run r = limitedDriver(std::string(command) + " '" + part + "'", c.kernelFaults);
      EXPECT_EQ(r.status, 1) << r.output;
      expectOneLine(r, command, c.message);
    }
  }
}

// The sample plate is about 235 mm across: scaled by 40 it is within 10 m and programs; by 50, a thousand or a
// million it is refused at open, as a coordinate beyond 1e6 mm is.
TEST(HostileInput, PartsScaledBeyondAnyMachineAreRefusedAtOpen) {
  struct Case {
    const char* scale;
    const char* message;
  };
  const Case cases[] = {
      {"50", "across its box's diagonal, beyond 10000 mm"},
      {"1000", "across its box's diagonal, beyond 10000 mm"},
      {"1e6", "mm from the origin, beyond 1e+06 mm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    const integration::Run r = limitedDriver(std::string("run --scale ") + c.scale);
    EXPECT_EQ(r.status, 1) << r.output;
    expectOneLine(r, "run", c.message);
  }
  const integration::Run within = limitedDriver("run --scale 40");
  EXPECT_TRUE(integration::programmed(within)) << within.output;
}

// A tool library larger than any real one is refused before it is read, with one line, as a choice file is.
TEST(HostileInput, ToolLibrariesLargerThanTheLimitAreRefused) {
  TempFolder dir;
  const fs::path local = dir.path / "appdata" / "Autodesk" / "CAM360" / "libraries" / "Local";
  fs::create_directories(local);
  // Sparse: the test writes nothing of it.
  std::ofstream(local / "Huge.json");
  fs::resize_file(local / "Huge.json", (std::uintmax_t{16} << 20) + 1);
  for (const char* command : {"run", "scan", "remover"}) {
    SCOPED_TRACE(command);
    const integration::Run r = limitedDriver(std::string(command) + " --library Huge.json --appdata '" +
                                             (dir.path / "appdata").string() + "'");
    EXPECT_EQ(r.status, 2) << r.output;
    expectOneLine(r, command, "'Huge.json' is larger than 16 MB: no tool library is");
  }
}

}  // namespace
