/*
 * Builds paths to test parts from folders fixed at compile time. The lookups below the test data
 * folder all start from testdataDir, which normalises the path once and keeps it for the whole
 * run.
 */
#include "tests/support/testdata.h"

#include <algorithm>
#include <filesystem>

namespace kelvane_test {

const std::string& testdataDir() {
  static const std::string dir = std::filesystem::path(KELVANE_TESTDATA_DIR).lexically_normal().string();
  return dir;
}

std::string testdata(const std::string& relative) { return (std::filesystem::path(testdataDir()) / relative).string(); }

// The extension includes its dot (".stp") and must match exactly; subfolders are not searched.
// Sorting is needed because directory iteration has no defined order.
std::vector<std::string> testdataFiles(const std::string& folder, const std::string& extension) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(testdataDir()) / folder;
  std::vector<std::string> files;
  std::error_code ec;
  if (fs::is_directory(dir, ec))
    for (const auto& entry : fs::directory_iterator(dir, ec))
      if (entry.path().extension() == extension) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  if (files.empty()) files.push_back(dir.string());
  return files;
}

std::string sample_part(const std::string& name) {
  return (std::filesystem::path(KELVANE_SOURCE_DIR) / "samples" / "parts" / name).lexically_normal().string();
}

}  // namespace kelvane_test
