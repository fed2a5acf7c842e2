/*
 * Exercises reading, replacing, creating and locking files on a real file system, in a fresh
 * temporary folder for each test. Operations report failure through an optional error or an error
 * argument, and the tests compare its code and its text, which names the path the caller gave or
 * the entry in the way. After a refusal they also look at what is left on disk: the old content,
 * the kind of entry, and no stray temporary or lock file. Cases that depend on permissions adapt
 * to running as root or are skipped.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/text_file.h"
#include "tests/unit/common/file_kinds.h"
#include "tests/unit/common/write_lock.h"

namespace fs = std::filesystem;

namespace kelvane {
namespace {

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/kelvane_text_file_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // Deleting entries needs write permission on the folder, so it is given back before the
    // removal. The error_code overloads keep a failed clean-up from throwing.
    fs::permissions(dir_, fs::perms::all, ec);
    fs::remove_all(dir_, ec);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // Counts hidden names too, so a leftover temporary such as ".a.json.4242.0.tmp" shows up in the
  // number.
  size_t entries() const {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++n;
    return n;
  }
  fs::path dir_;
};

TEST_F(TextFileTest, ReplacesContentAndLeavesNoTemporaryFile) {
  const std::string p = path("a.json");
  // The returned optional holds an error, so an empty one means success.
  ASSERT_FALSE(write_file_replacing(p, "first").has_value());
  ASSERT_FALSE(write_file_replacing(p, "{\n  \"x\": 1\n}").has_value());
  FileError err;
  EXPECT_EQ(read_file_bytes(p, err).value(), "{\n  \"x\": 1\n}");
  EXPECT_EQ(entries(), 1u);
}

// A file of the bound is read whole; one byte more and it is refused, with the system's text for it.
TEST_F(TextFileTest, ABoundedReadRefusesALargerFile) {
  const std::string p = path("a.json");
  ASSERT_FALSE(write_file_replacing(p, "12345").has_value());
  FileError err;
  EXPECT_EQ(read_file_bytes(p, err, 5).value(), "12345");
  EXPECT_FALSE(read_file_bytes(p, err, 4).has_value());
  EXPECT_EQ(err.code, EFBIG);
  EXPECT_EQ(err.text, "[Errno 27] File too large: '" + p + "'");
}

// A file newly made in place of the old one would get its mode from the creating call and the
// umask; 0640 has to be carried over.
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
  // A temporary left beside the real file would be in this folder, where entries() does not look.
  EXPECT_EQ(std::distance(fs::directory_iterator(path("synced")), fs::directory_iterator()), 1);
}

TEST_F(TextFileTest, ReportsFailuresWithTheTargetPath) {
  // A missing folder.
  const std::string missing = path("gone/a.json");
  // The error names the target the caller asked for, not a temporary file beside it.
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

// Renaming over a file takes write permission on its folder, not on the file, so an ordinary user
// could replace a read-only file that way. The write has to refuse it all the same.
TEST_F(TextFileTest, RefusesAnUnwritableFileAndKeepsIt) {
  const std::string p = path("ro.json");
  ASSERT_FALSE(write_file_replacing(p, "keep").has_value());
  {
    // The inner scope gives the permission back before the content is read below.
    testing::WriteLock lock(p);
    if (!lock.ok()) GTEST_SKIP() << "cannot make a file unwritable here";
    const auto err = write_file_replacing(p, "lost");
    ASSERT_TRUE(err.has_value());
    EXPECT_TRUE(err->permission_denied());
    // A lost write permission gives EACCES and the immutable attribute EPERM, so the expected text
    // is built from the code that was reported.
    EXPECT_EQ(err->text, os_error_text(err->code, p));
  }
  FileError read_err;
  EXPECT_EQ(read_file_bytes(p, read_err).value(), "keep");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(TextFileTest, ReportsAnUnwritableFolder) {
  // The lock is released at the end of the test body, before TearDown removes the folder.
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
  // Folders that already exist count as success.
  EXPECT_FALSE(make_dirs(path("a/b/c")).has_value());
  std::ofstream(path("file")) << "x";
  const auto under_file = make_dirs(path("file/sub"));
  ASSERT_TRUE(under_file.has_value());
  EXPECT_EQ(under_file->code, ENOTDIR);
  EXPECT_EQ(under_file->text, "[Errno 20] Not a directory: '" + path("file/sub") + "'");
  // A file in the last place gives EEXIST, while a file further up the path gives ENOTDIR as
  // above.
  const auto is_file = make_dirs(path("file"));
  ASSERT_TRUE(is_file.has_value());
  EXPECT_EQ(is_file->text, "[Errno 17] File exists: '" + path("file") + "'");
}

// What reading and replacing give for each entry that is not a regular file: the error, and the entry left
// as it was. Nothing may block (a FIFO has no writer) nor read a device.
TEST_F(TextFileTest, ReadsAndReplacesRegularFilesOnly) {
  for (const auto& kind : testing::non_regular_kinds()) {
    SCOPED_TRACE(kind.name);
    const std::string p = path(std::string("user ") + kind.name + ".json");
    // Some kinds may need rights or a file system that this machine lacks; the loop goes on with
    // the others.
    if (!kind.make(p)) {
      std::cout << "[ SKIPPED  ] " << kind.name << ": cannot be made here\n";
      continue;
    }
    const auto before = testing::kind_of(p);
    // A folder, a link loop and a dangling link keep the system's own error text; the other kinds
    // share one message. Reading and writing must give the same text.
    const std::string refused = std::string(kind.name) == "directory"       ? os_error_text(EISDIR, p)
                                : std::string(kind.name) == "link loop"     ? os_error_text(ELOOP, p)
                                : std::string(kind.name) == "dangling link" ? os_error_text(ENOENT, p)
                                                                            : "Not a regular file: '" + p + "'";
    FileError read_err;
    EXPECT_FALSE(read_file_bytes(p, read_err).has_value());
    EXPECT_EQ(read_err.text, refused);
    const auto write_err = write_file_replacing(p, "{}");
    ASSERT_TRUE(write_err.has_value());
    EXPECT_EQ(write_err->text, refused);
    EXPECT_EQ(testing::kind_of(p), before);
  }
  for (const auto& e : fs::directory_iterator(dir_)) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

TEST_F(TextFileTest, ASavedFileIsReadableAndWritableByItsOwner) {
  struct Case {
    unsigned before, after;
  };
  // The owner's read and write bits are added and the others kept: 0220 | 0600 = 0620, while 0644
  // has both already and stays.
  for (const Case c : {Case{0200, 0600}, Case{0220, 0620}, Case{0644, 0644}}) {
    const std::string p = path("mode.json");
    std::ofstream(p) << "old";
    ::chmod(p.c_str(), c.before);
    ASSERT_FALSE(write_file_replacing(p, "new").has_value());
    struct stat st;
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.after) << std::oct << c.before;
  }
}

TEST_F(TextFileTest, ANewFileNeverReplacesAnEntryOfItsName) {
  const std::string p = path("a.json.bak");
  ASSERT_FALSE(write_new_file(p, "first").has_value());
  const auto again = write_new_file(p, "second");
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->code, EEXIST);
  // The link leads nowhere, yet its name is taken. Following it would create "elsewhere", which
  // the check below rules out.
  fs::create_symlink(path("elsewhere"), path("link.bak"));
  EXPECT_EQ(write_new_file(path("link.bak"), "x")->code, EEXIST);
  EXPECT_FALSE(fs::exists(path("elsewhere")));
  FileError err;
  EXPECT_EQ(read_file_bytes(p, err).value(), "first");
  EXPECT_EQ(entries(), 2u);
}

TEST_F(TextFileTest, TheLockKeepsASecondHolderWaitingUntilTheFirstLetsGo) {
  const std::string p = path("a.json");
  std::atomic<bool> second_has_it{false};
  // Declared outside the block so that it can be joined after the first lock is gone; joining
  // inside would wait forever.
  std::thread second;
  {
    const FileLock first(p);
    ASSERT_FALSE(first.error().has_value());
    second = std::thread([&] {
      const FileLock lock(p);
      second_has_it = !lock.error().has_value();
    });
    // Gives the second thread time to reach the lock. If it starts later still, the check below
    // holds anyway, so a slow machine cannot fail the test.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(second_has_it);
  }
  second.join();
  EXPECT_TRUE(second_has_it);
  // The lock file stays behind after both holders have let go.
  EXPECT_TRUE(fs::is_regular_file(p + ".lock"));
}

TEST_F(TextFileTest, TakingTheLockRemovesWhatInterruptedReplacementsLeft) {
  const std::string p = path("a.json");
  // The file's own temporaries and those of its backups (a.json.bak, a.json.bak.3) go; a backup itself, and
  // what only looks alike, stays.
  const std::vector<std::string> left = {".a.json.4242.0.tmp", ".a.json.17.3.tmp", ".a.json.bak.4242.1.tmp",
                                         ".a.json.bak.3.4242.2.tmp"};
  // Near misses: no leading dot, a number too few or too many, a word in place of a number,
  // another file's name. ".a.json.5.6.tmp" does match, but it is made as a folder below and so
  // must stay.
  const std::vector<std::string> kept = {".a.json.x.tmp",        ".b.json.1.2.tmp",   "a.json.1.2.tmp",
                                         ".a.json.5.6.tmp",      "a.json.bak",        "a.json.bak.1",
                                         ".a.json.bak.tmp",      ".a.json.bak.1.tmp", ".a.json.bak.1.2.3.4.tmp",
                                         ".a.json.bakx.1.2.tmp", ".a.json.1.2.3.tmp", ".a.json.bak..1.2.tmp"};
  for (const auto& name : left) std::ofstream(path(name)) << std::string(1000, 'x');
  for (const auto& name : kept)
    if (name != ".a.json.5.6.tmp") std::ofstream(path(name)) << "keep";
  fs::create_directory(path(".a.json.5.6.tmp"));
  { const FileLock lock(p); }
  for (const auto& name : left) EXPECT_FALSE(fs::exists(path(name))) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(path(name))) << name;
}

// A link that leads to a FIFO or a folder elsewhere is refused as a write refuses it, and no lock file is
// made beside what it leads to (nor beside the link).
TEST_F(TextFileTest, TheLockRefusesWhatIsNoRegularFileAndMakesNothingBesideIt) {
  // A second folder outside dir_ shows whether a lock file appears beside the link's target.
  // TearDown does not know of it, so the test removes it at its end.
  char pattern[] = "/tmp/kelvane_text_file_other_XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path other = pattern;
  ASSERT_EQ(::mkfifo((other / "fifo").c_str(), 0600), 0);
  fs::create_directory(other / "folder");
  struct Case {
    const char* target;
    std::string refusal;
  };
  // The refusal names the link that was asked for, not the entry it leads to.
  for (const Case& c : {Case{"fifo", "Not a regular file: '" + path("a.json") + "'"},
                        Case{"folder", os_error_text(EISDIR, path("a.json"))}}) {
    // Removes the link of the previous round, not its target; in the first round there is nothing
    // to remove.
    fs::remove(path("a.json"));
    fs::create_symlink(other / c.target, path("a.json"));
    const FileLock lock(path("a.json"));
    ASSERT_TRUE(lock.error().has_value()) << c.target;
    EXPECT_EQ(lock.error()->text, c.refusal);
  }
  ASSERT_EQ(::mkfifo(path("b.json").c_str(), 0600), 0);
  EXPECT_TRUE(FileLock(path("b.json")).error().has_value());
  std::vector<std::string> there;
  for (const auto& e : fs::directory_iterator(other)) there.push_back(e.path().filename());
  for (const auto& e : fs::directory_iterator(dir_)) there.push_back(e.path().filename());
  // Directory order is unspecified, so the names are sorted before the comparison. A lock file in
  // either folder would add a name.
  std::sort(there.begin(), there.end());
  EXPECT_EQ(there, (std::vector<std::string>{"a.json", "b.json", "fifo", "folder"}));
  fs::remove_all(other);
}

// In a folder this process may not write and that holds no lock file yet, the lock fails for the reason it
// could not be made. Root writes anywhere, so as root the lock is taken by a child that runs as nobody.
TEST_F(TextFileTest, ALockThatCannotBeMadeGivesTheReason) {
  // mkdtemp makes folders with mode 0700, which would keep the child from even reaching "ro", so
  // dir_ is opened to 0755. "ro" gets its write permission back at the end, as TearDown restores
  // that of dir_ alone.
  const std::string p = path("ro/a.json");
  fs::create_directory(path("ro"));
  std::ofstream(p) << "{}";
  ::chmod(path("ro").c_str(), 0555);
  ::chmod(dir_.c_str(), 0755);
  const auto lock_error = [&p]() -> std::string {
    const FileLock lock(p);
    return lock.error() ? lock.error()->text : "no error";
  };
  std::string error;
  if (::geteuid() != 0) {
    error = lock_error();
  } else {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    // Giving up root with setuid cannot be undone, so a child does it and sends the error text
    // back through the pipe.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(out[0]);
      // The group has to change first: once the user is no longer root, setgid would be refused.
      const std::string text = ::setgid(65534) == 0 && ::setuid(65534) == 0 ? lock_error() : "cannot become nobody";
      // The child leaves through _exit, which skips the exit handlers and buffered output it
      // inherited from the test program.
      const bool written = ::write(out[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
      ::_exit(written ? 0 : 1);
    }
    ::close(out[1]);
    // The parent has closed its own write end, so read returns 0 once the child exits; otherwise
    // the loop would wait forever.
    char buf[512];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) error.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
  }
  EXPECT_EQ(error, os_error_text(EACCES, p));
  EXPECT_FALSE(fs::exists(p + ".lock"));
  ::chmod(path("ro").c_str(), 0755);
}

TEST_F(TextFileTest, ALockFileInTheWayOrAMissingFolderIsAnError) {
  ASSERT_EQ(::mkfifo(path("a.json.lock").c_str(), 0600), 0);
  // The entry in the way is the lock file itself, so the message names that path.
  const FileLock fifo(path("a.json"));
  ASSERT_TRUE(fifo.error().has_value());
  EXPECT_EQ(fifo.error()->text, "Not a regular file: '" + path("a.json.lock") + "'");
  // With the folder missing, the error names the file that was to be locked and not its lock file.
  const FileLock missing(path("gone/a.json"));
  ASSERT_TRUE(missing.error().has_value());
  EXPECT_EQ(missing.error()->text, os_error_text(ENOENT, path("gone/a.json")));
}

}  // namespace
}  // namespace kelvane
