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

// A run that completed with every toolpath valid, and with no failure message but, at most, the closing list of
// what no tool of the library can make (its exit status is then 3).
inline bool programmed(const Run& r) {
  auto has = [&](const std::string& text) { return r.output.find(text) != std::string::npos; };
  if (!has("Invalid toolpaths: 0")) return false;
  if (r.status == 0) return has("Failure messages: 0");
  return r.status == 3 && has("Failure messages: 1") && has("Left unmachined (");
}

// kelvane-sim with `args`, standard error folded into the output; `env` ("NAME=value ...") set for it alone.
inline Run driver(const std::string& args, const std::string& env = "") {
  return shell((env.empty() ? "" : "env " + env + " ") + std::string(KELVANE_BINARY_DIR) + "/bin/kelvane-sim " + args);
}

}  // namespace integration
