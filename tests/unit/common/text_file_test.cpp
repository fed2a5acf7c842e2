#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "common/text_file.h"
#include "tests/unit/common/write_lock.h"

namespace fs = std::filesystem;

namespace kelvane {
namespace {

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kelvane_text_file_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::all, ec);
    fs::remove_all(dir_, ec);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  size_t entries() const {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++n;
    return n;
  }
  fs::path dir_;
};

TEST_F(TextFileTest, ReplacesContentAndLeavesNoTemporaryFile) {
  const std::string p = path("a.json");
  ASSERT_FALSE(write_file_replacing(p, "first").has_value());
  ASSERT_FALSE(write_file_replacing(p, "{\n  \"x\": 1\n}").has_value());
  FileError err;
  EXPECT_EQ(read_file_bytes(p, err).value(), "{\n  \"x\": 1\n}");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(TextFileTest, KeepsTheModeOfAReplacedFile) {
  const std::string p = path("a.json");
  ASSERT_FALSE(write_file_replacing(p, "1").has_value());
  ::chmod(p.c_str(), 0640);
  ASSERT_FALSE(write_file_replacing(p, "2").has_value());
  struct stat st;
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(TextFileTest, ReplacesTheFileALinkPointsAtAndKeepsTheLink) {
  fs::create_directory(path("synced"));
  const std::string real = path("synced/a.json");
  ASSERT_FALSE(write_file_replacing(real, "old").has_value());
  fs::create_symlink(real, path("link.json"));
  ASSERT_FALSE(write_file_replacing(path("link.json"), "new").has_value());
  EXPECT_TRUE(fs::is_symlink(path("link.json")));
  FileError err;
  EXPECT_EQ(read_file_bytes(real, err).value(), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(path("synced")), fs::directory_iterator()), 1);
}

TEST_F(TextFileTest, ReportsFailuresWithTheTargetPath) {
  // A missing folder.
  const std::string missing = path("gone/a.json");
  auto err = write_file_replacing(missing, "x");
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(err->code, ENOENT);
  EXPECT_EQ(err->text, "[Errno 2] No such file or directory: '" + missing + "'");
  // A folder where the file should be.
  fs::create_directory(path("isdir"));
  err = write_file_replacing(path("isdir"), "x");
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(err->code, EISDIR);
  // Reading what is not there.
  FileError read_err;
  EXPECT_FALSE(read_file_bytes(path("none"), read_err).has_value());
  EXPECT_EQ(read_err.text, "[Errno 2] No such file or directory: '" + path("none") + "'");
}

TEST_F(TextFileTest, RefusesAnUnwritableFileAndKeepsIt) {
  const std::string p = path("ro.json");
  ASSERT_FALSE(write_file_replacing(p, "keep").has_value());
  {
    testing::WriteLock lock(p);
    if (!lock.ok()) GTEST_SKIP() << "cannot make a file unwritable here";
    const auto err = write_file_replacing(p, "lost");
    ASSERT_TRUE(err.has_value());
    EXPECT_TRUE(err->permission_denied());
    EXPECT_EQ(err->text, os_error_text(err->code, p));
  }
  FileError read_err;
  EXPECT_EQ(read_file_bytes(p, read_err).value(), "keep");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(TextFileTest, ReportsAnUnwritableFolder) {
  testing::WriteLock lock(dir_.string());
  if (!lock.ok()) GTEST_SKIP() << "cannot make a folder unwritable here";
  const std::string p = path("new.json");
  const auto err = write_file_replacing(p, "x");
  ASSERT_TRUE(err.has_value());
  EXPECT_TRUE(err->permission_denied());
  EXPECT_EQ(err->text, os_error_text(err->code, p));
  EXPECT_FALSE(path_exists(p));
}

TEST_F(TextFileTest, MakesNestedFoldersAndNamesTheOneItCannotMake) {
  EXPECT_FALSE(make_dirs(path("a/b/c")).has_value());
  EXPECT_TRUE(fs::is_directory(path("a/b/c")));
  EXPECT_FALSE(make_dirs(path("a/b/c")).has_value());
  std::ofstream(path("file")) << "x";
  const auto under_file = make_dirs(path("file/sub"));
  ASSERT_TRUE(under_file.has_value());
  EXPECT_EQ(under_file->code, ENOTDIR);
  EXPECT_EQ(under_file->text, "[Errno 20] Not a directory: '" + path("file/sub") + "'");
  const auto is_file = make_dirs(path("file"));
  ASSERT_TRUE(is_file.has_value());
  EXPECT_EQ(is_file->text, "[Errno 17] File exists: '" + path("file") + "'");
}

}  // namespace
}  // namespace kelvane
