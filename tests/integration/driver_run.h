// Running the built driver as a user does, with its output and exit status.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace integration {

// A folder of the test's own under the test temporary directory, removed with everything in it at the end of
// the scope: suites of other checkouts may run the same test at the same time.
struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
    std::string pattern = (std::filesystem::path(testing::TempDir()) / "kelvane-test-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string file(const std::string& name) const { return (path / name).string(); }
};

struct Run {
  int status;
  std::string output;
};

// A shell command line, standard error folded into the output.
inline Run shell(const std::string& cmd) {
  Run r{-1, ""};
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// kelvane-sim with `args`, standard error folded into the output; `env` ("NAME=value ...") set for it alone.
inline Run driver(const std::string& args, const std::string& env = "") {
  return shell((env.empty() ? "" : "env " + env + " ") + std::string(KELVANE_BINARY_DIR) + "/bin/kelvane-sim " + args);
}

// True when the text holds a run's "Left unmachined" list and every entry of it is a 3D finishing operation that
// no ball end mill of the library could both form and reach: what a part deeper than the library's balls are
// long leaves, and nothing else.
inline bool only_3d_left_unmachined(const std::string& text) {
  if (text.find("Left unmachined") == std::string::npos) return false;
  size_t entries = 0;
  for (size_t at = text.find("\u2022 "); at != std::string::npos; at = text.find("\u2022 ", at + 1)) {
    const size_t start = at + std::string("\u2022 ").size();
    const std::string entry = text.substr(start, text.find('\n', start) - start);
    bool threeD = false;
    for (const char* family : {"Blend - ", "Scallop - ", "3D Contour - ", "Parallel - "})
      threeD = threeD || entry.rfind(family, 0) == 0;
    if (!threeD || entry.find(": no ball end mill ") == std::string::npos) return false;
    ++entries;
  }
  return entries > 0;
}

// A driver run that completed with no failure but, possibly, the 3D list above.
inline bool completed_but_3d_left(const Run& r) {
  if (r.status == 0) return true;
  return r.status == 3 && only_3d_left_unmachined(r.output) && r.output.find("Invalid toolpaths: 0") != std::string::npos &&
         r.output.find("Failure messages: 2") == std::string::npos;
}

}  // namespace integration
