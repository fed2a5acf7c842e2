#include "common/tool_library_listing.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace kelvane {
namespace {

class ToolLibraryListing : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kelvane_listing_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  void file(const std::string& rel) {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel) << "{}";
  }
  std::vector<std::string> sorted_listing() const {
    auto names = list_local_tool_libraries(root_.string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path root_;
};

// Every kind of entry a library folder may hold: only regular ".json" files (in any letter case, or behind a
// link) are listed, and no entry that cannot be read hides the others.
TEST_F(ToolLibraryListing, ListsEveryLibraryAndSkipsWhatIsNone) {
  for (const char* f : {"Mills.json", "Shop/Drills.JSON", "Shop/Deep/Taps.Json", "notes.txt", ".hidden.json",
                        ".cache/Old.json", "json"})
    file(f);
  fs::create_symlink(root_ / "Self.json", root_ / "Self.json");              // a loop
  fs::create_symlink(root_ / "Gone.json", root_ / "Dangling.json");          // leads nowhere
  fs::create_symlink(root_ / "Mills.json", root_ / "Shop" / "Linked.json");  // a link to a library
  fs::create_symlink(root_, root_ / "Shop" / "Back");                        // a folder link: not entered
  fs::create_directory(root_ / "Folder.json");                               // a folder of that name
  ASSERT_EQ(::mkfifo((root_ / "Pipe.json").c_str(), 0600), 0);
  EXPECT_EQ(sorted_listing(),
            (std::vector<std::string>{"Mills.json", "Shop/Deep/Taps.Json", "Shop/Drills.JSON", "Shop/Linked.json"}));
}

TEST_F(ToolLibraryListing, AFolderThatCannotBeOpenedIsSkipped) {
  file("Mills.json");
  file("Locked/Secret.json");
  file("Open/Drills.json");
  ::chmod((root_ / "Locked").c_str(), 0);
  const bool root_reads_anyway = ::access((root_ / "Locked").c_str(), R_OK) == 0;
  const auto names = sorted_listing();
  ::chmod((root_ / "Locked").c_str(), 0700);
  if (root_reads_anyway) GTEST_SKIP() << "permissions do not stop this user";
  EXPECT_EQ(names, (std::vector<std::string>{"Mills.json", "Open/Drills.json"}));
}

TEST_F(ToolLibraryListing, NothingWithoutTheFolder) {
  EXPECT_TRUE(list_local_tool_libraries((root_ / "none").string()).empty());
  EXPECT_TRUE(list_local_tool_libraries("").empty());
  file("plain");
  EXPECT_TRUE(list_local_tool_libraries((root_ / "plain").string()).empty());
}

}  // namespace
}  // namespace kelvane
