/*
 * Checks the store of cutting presets against real files in a test folder: where it puts its data,
 * how the user's file is laid over the built-in table, and what a save writes, refuses or keeps.
 * The fixture builds the module after the environment is in place, since the data folder is
 * settled during the build; tests that change APPDATA therefore build another one. Loads answer a
 * bad file with an empty table and a printed line, while saves return a success flag and a
 * message. The later tests cover saves that must not lose data: unreadable files, two savers at
 * once, leftovers of interrupted saves, and paths that are not regular files.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <thread>
#include <vector>

#include "common/text_file.h"
#include "store/cutting_data.h"
#include "tests/unit/common/file_kinds.h"
#include "tests/unit/common/write_lock.h"
#include "tests/unit/stores/store_files.h"

using namespace kelvane;

namespace kelvane::testing {
namespace {

// The names in table order. Comparisons with this list are sensitive to order, so a preset that is
// added or moved in the table must be added or moved here too.
const char* const kBuiltinNames[] = {"SS400 (Low Carbon Steel)",
                                     "S45C (Medium Carbon Steel)",
                                     "S50C (High Carbon Steel)",
                                     "40Cr (Chromium Steel Alloy)",
                                     "42CrMo4 (Chromoly Alloy Steel)",
                                     "SCM440 (Cr-Mo Alloy Steel)",
                                     "SKD11 (Cold Work Tool Steel)",
                                     "SKD61 (Hot Work Tool Steel)",
                                     "NAK80 (Pre-hardened Mold Steel)",
                                     "SS303 (Free-machining)",
                                     "SS304 (General)",
                                     "SS316 (Marine)",
                                     "SS316L (Low Carbon)",
                                     "17-4 PH",
                                     "Duplex 2205",
                                     "AL1100 (Commercial)",
                                     "AL2025 (Wrought)",
                                     "AL6061 (Al-Mg-Si)",
                                     "AL7075 (High Strength)",
                                     "C360 Brass (Free-Cutting)",
                                     "C932 Brass (Bearing Bronze)",
                                     "C110 Copper (Electrolytic)",
                                     "ABS",
                                     "POM (Delrin)",
                                     "PEEK",
                                     "EVA Foam",
                                     "MDF",
                                     "Hardwood"};

// `ordered_json` keeps its keys in insertion order, so the result tells where an entry stands as
// well as whether it exists.
std::vector<std::string> names(const ordered_json& table) {
  std::vector<std::string> out;
  for (const auto& [name, entry] : table.items()) out.push_back(name);
  return out;
}

// A fresh vector for each call, so a test can append the user's names to it.
std::vector<std::string> builtin_names() { return {std::begin(kBuiltinNames), std::end(kBuiltinNames)}; }

// Gives each test a built module and keeps what the build printed, so that a silent start can be
// checked.
class CuttingDataTest : public StoreFilesTest {
 protected:
  void SetUp() override {
    // The base class goes first: it prepares the folders and environment that the module looks at
    // while it is built.
    StoreFilesTest::SetUp();
    ::testing::internal::CaptureStdout();
    materials = build_module<CuttingData>("cutting_data");
    // The capture ends before the assertion, so a failure message is not swallowed by it.
    setup_output = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(materials);
  }
  fs::path user_file() const { return appdata() / "Kelvane" / "User_Materials.json"; }

  // Runs `f` and gives what it printed.
  template <class F>
  static std::string printed(F&& f) {
    ::testing::internal::CaptureStdout();
    // GoogleTest allows one capture of standard output at a time, so `f` must not start another.
    f();
    return ::testing::internal::GetCapturedStdout();
  }

  std::shared_ptr<CuttingData> materials;
  std::string setup_output;
};

TEST_F(CuttingDataTest, SetsUpTheDataFolderUnderAppdataSilently) {
  EXPECT_EQ(setup_output, "");
  EXPECT_EQ(materials->APP_NAME(), "Kelvane");
  EXPECT_EQ(materials->USER_MATERIALS_FILE_NAME(), "User_Materials.json");
  EXPECT_EQ(materials->APP_DATA_DIR(), appdata().string());
  EXPECT_EQ(materials->AGENT_DATA_FOLDER(), (appdata() / "Kelvane").string());
  EXPECT_EQ(materials->USER_MATERIALS_PATH(), user_file().string());
  // `HOME_DIR` has no value while the data folder could be created; the test with a blocked folder
  // sees it set.
  EXPECT_FALSE(materials->HOME_DIR().has_value());
  EXPECT_TRUE(fs::is_directory(appdata() / "Kelvane"));
}

TEST_F(CuttingDataTest, WithoutAppdataTheDataFolderGoesUnderHome) {
  // An empty APPDATA is treated like an unset one: same warning, same folder.
  for (bool empty : {false, true}) {
    if (empty)
      appdata_env_.set("");
    else
      appdata_env_.unset();
    // Removes the folder made by the round before, so that the check below proves this build
    // created it.
    fs::remove_all(home() / "Kelvane");
    std::shared_ptr<CuttingData> m;
    EXPECT_EQ(printed([&] { m = build_module<CuttingData>("cutting_data"); }),
              "Warning (cutting_data): APPDATA env not found. Falling back to HOME_DIR.\n");
    EXPECT_EQ(m->APP_DATA_DIR(), home().string());
    EXPECT_EQ(m->USER_MATERIALS_PATH(), (home() / "Kelvane" / "User_Materials.json").string());
    EXPECT_TRUE(fs::is_directory(home() / "Kelvane"));
  }
}

TEST_F(CuttingDataTest, ADataFolderThatCannotBeCreatedPutsTheFileInHome) {
  // A plain file stands where the parent folder should be, so creating "Kelvane" below it fails
  // with errno 20, not a directory.
  const fs::path blocker = root_ / "a_file";
  write(blocker, "x");
  appdata_env_.set(blocker.string());
  std::shared_ptr<CuttingData> m;
  EXPECT_EQ(printed([&] { m = build_module<CuttingData>("cutting_data"); }),
            "CRITICAL (cutting_data): Failed to create APPDATA path: [Errno 20] Not a directory: '" +
                (blocker / "Kelvane").string() + "'. Falling back to HOME_DIR.\n");
  EXPECT_EQ(m->HOME_DIR(), home().string());
  // In this fallback the file lies directly in the home folder, with no "Kelvane" folder between,
  // unlike the fallback for a missing APPDATA.
  EXPECT_EQ(m->USER_MATERIALS_PATH(), (home() / "User_Materials.json").string());
  // The fallback path must be usable and not just reported, so a preset is saved there and read
  // back.
  ASSERT_TRUE(m->save_user_material_db({{"Mine", {{"Milling", {{"Vc", 90}, {"fz", 0.04}}}}}}).first);
  EXPECT_EQ(names(m->get_merged_material_db()).back(), "Mine");
}

TEST_F(CuttingDataTest, BuiltInTableHoldsTheTwentyEightPresets) {
  const ordered_json& db = materials->DEFAULT_MATERIAL_DB();
  EXPECT_EQ(names(db), builtin_names());
  for (const auto& [name, entry] : db.items()) {
    SCOPED_TRACE(name);
    // The sections and their fields are compared as ordered lists, so a reordered, missing or
    // extra key fails as well.
    ASSERT_EQ(names(entry), (std::vector<std::string>{"Drilling", "Tapping", "Milling"}));
    EXPECT_EQ(names(entry["Drilling"]), (std::vector<std::string>{"Vc", "fn_tiers"}));
    EXPECT_EQ(names(entry["Tapping"]), (std::vector<std::string>{"Vc", "fn_is_pitch"}));
    EXPECT_EQ(names(entry["Milling"]), (std::vector<std::string>{"Vc", "fz"}));
    for (const auto* section : {"Drilling", "Tapping", "Milling"})
      EXPECT_TRUE(entry[section]["Vc"].is_number_integer());
    EXPECT_EQ(entry["Tapping"]["fn_is_pitch"], true);
    // The kind of number is checked apart from its value: JSON numbers 4 and 4.0 compare equal but
    // are written differently.
    EXPECT_TRUE(entry["Milling"]["fz"].is_number_float());
    const ordered_json& tiers = entry["Drilling"]["fn_tiers"];
    ASSERT_EQ(tiers.size(), 8u);
    // Each tier is a pair, one of these integers followed by a float, and every preset uses the
    // same eight steps in rising order.
    const int diameters[] = {2, 4, 6, 10, 15, 20, 25, 30};
    for (size_t i = 0; i < 8; ++i) {
      ASSERT_EQ(tiers[i].size(), 2u);
      EXPECT_TRUE(tiers[i][0].is_number_integer());
      EXPECT_EQ(tiers[i][0], diameters[i]);
      EXPECT_TRUE(tiers[i][1].is_number_float());
    }
  }
  // One entry is compared as text, which pins its values, key order and number forms together. The
  // entries after it are spot checks further down the table.
  EXPECT_EQ(db["SS400 (Low Carbon Steel)"].dump(),
            R"({"Drilling":{"Vc":20,"fn_tiers":[[2,0.03],[4,0.06],[6,0.09],[10,0.14],[15,0.22],[20,0.28],)"
            R"([25,0.34],[30,0.38]]},"Tapping":{"Vc":10,"fn_is_pitch":true},"Milling":{"Vc":150,"fz":0.08}})");
  EXPECT_EQ(db["EVA Foam"]["Drilling"]["fn_tiers"].dump(),
            "[[2,0.15],[4,0.3],[6,0.45],[10,0.6],[15,0.75],[20,0.9],[25,1.05],[30,1.2]]");
  EXPECT_EQ(db["Hardwood"]["Milling"].dump(), R"({"Vc":250,"fz":0.18})");
  EXPECT_EQ(db["AL2025 (Wrought)"]["Tapping"]["Vc"], 28);
}

// A missing user file is the normal state of a new installation, so it prints nothing, unlike a
// file that exists but is empty.
TEST_F(CuttingDataTest, WithoutAUserFileTheMergedTableIsTheBuiltInOneSilently) {
  ordered_json merged;
  EXPECT_EQ(printed([&] { merged = materials->get_merged_material_db(); }), "");
  EXPECT_EQ(merged, materials->DEFAULT_MATERIAL_DB());
  EXPECT_EQ(names(merged), builtin_names());
  EXPECT_TRUE(materials->load_user_material_db().empty());
}

// Entries are not merged field by field. The user's "SS304 (General)" has only a Milling section,
// so the built-in Drilling and Tapping sections vanish from the merged entry. It keeps its
// built-in position, while the new name goes to the end.
TEST_F(CuttingDataTest, UserEntriesReplaceWholeInPlaceOrFollow) {
  write(user_file(), R"j({"My Alloy": {"Milling": {"Vc": 90, "fz": 0.04}},
                           "SS304 (General)": {"Milling": {"Vc": 120, "fz": 0.06}}})j");
  const ordered_json merged = materials->get_merged_material_db();
  std::vector<std::string> expected = builtin_names();
  expected.push_back("My Alloy");
  EXPECT_EQ(names(merged), expected);
  EXPECT_EQ(merged["SS304 (General)"].dump(), R"({"Milling":{"Vc":120,"fz":0.06}})");
  EXPECT_EQ(materials->DEFAULT_MATERIAL_DB()["SS304 (General)"]["Milling"]["Vc"], 100);  // built-ins unchanged
}

// One damaged user file: a label for failure messages, the raw bytes to write, and the exact line
// expected on standard output.
struct BadFile {
  const char* name;
  std::string bytes;
  std::string line;  // printed by the load
};

TEST_F(CuttingDataTest, ABadUserFileGivesTheBuiltInTableAndALine) {
  const std::string corrupted = "Warning (cutting_data): User_Materials.json is corrupted. Returning empty.\n";
  // Valid JSON that is not an object gets its own line; text that does not parse, an empty file
  // and a leading byte order mark all count as corrupted. The 50000 nested brackets must end in
  // that same line, not in an exhausted stack. In the last case the bad byte follows eight others,
  // the brace, the quote, "Stahl" and the space, so its position counted from zero is 8.
  const BadFile cases[] = {
      {"array", "[1, 2]",
       "Warning (cutting_data): User_Materials.json does not contain a valid dictionary. Returning empty.\n"},
      {"number", "3",
       "Warning (cutting_data): User_Materials.json does not contain a valid dictionary. Returning empty.\n"},
      {"empty", "", corrupted},
      {"broken", "{\"Mine\": {", corrupted},
      {"bom", "\xEF\xBB\xBF{\"Mine\": {}}", corrupted},
      {"nested too deep", "{\"Mine\": " + std::string(50000, '[') + std::string(50000, ']') + "}", corrupted},
      {"not utf-8", "{\"Stahl \xFC\": {}}",
       "Error reading User_Materials.json: 'utf-8' codec can't decode byte 0xfc in position 8: invalid start byte\n"},
  };
  for (const auto& c : cases) {
    write(user_file(), c.bytes);
    ordered_json merged;
    EXPECT_EQ(printed([&] { merged = materials->get_merged_material_db(); }), c.line) << c.name;
    EXPECT_EQ(merged, materials->DEFAULT_MATERIAL_DB()) << c.name;
    // A load leaves the damaged file byte for byte as it was, so the user can still repair it.
    EXPECT_EQ(read(user_file()), c.bytes) << c.name;
  }
}

TEST_F(CuttingDataTest, AUserFileThatCannotBeOpenedIsReported) {
  // A folder with the file's name exists but cannot be read as a file, which gives errno 21.
  fs::create_directories(user_file());
  EXPECT_EQ(printed([&] { EXPECT_TRUE(materials->load_user_material_db().empty()); }),
            "Error reading User_Materials.json: [Errno 21] Is a directory: '" + user_file().string() + "'\n");
}

TEST_F(CuttingDataTest, SavesTheExactFileFormAndReadsItBack) {
  ordered_json presets = ordered_json::object();
  // The inner braces become an object where each pair starts with a string, and an array where it
  // starts with a number, so `fn_tiers` is a list of lists. The name holds two characters outside
  // ASCII, given as UTF-8 bytes.
  presets["Stahl \xC3\xBC \xE2\x8C\x80"] = {{"Drilling", {{"Vc", 21.5}, {"fn_tiers", {{2, 0.03}, {4.0, 1e-05}}}}},
                                            {"Tapping", {{"Vc", 9}, {"fn_is_pitch", false}}}};
  const auto [ok, message] = materials->save_user_material_db(presets);
  EXPECT_TRUE(ok);
  EXPECT_EQ(message, "Materials saved successfully.");
  EXPECT_EQ(read(user_file()),
            "{\n"
            "    \"Stahl \\u00fc \\u2300\": {\n"
            "        \"Drilling\": {\n"
            "            \"Vc\": 21.5,\n"
            "            \"fn_tiers\": [\n"
            "                [\n"
            "                    2,\n"
            "                    0.03\n"
            "                ],\n"
            "                [\n"
            "                    4.0,\n"
            "                    1e-05\n"
            "                ]\n"
            "            ]\n"
            "        },\n"
            "        \"Tapping\": {\n"
            "            \"Vc\": 9,\n"
            "            \"fn_is_pitch\": false\n"
            "        }\n"
            "    }\n"
            "}");
  const ordered_json loaded = materials->load_user_material_db();
  EXPECT_EQ(loaded, presets);
  // Equality would also accept an integer 4, so the kind is checked to show that 4.0 came back as
  // a float.
  EXPECT_TRUE(loaded.begin().value()["Drilling"]["fn_tiers"][1][0].is_number_float());
  EXPECT_EQ(names(materials->get_merged_material_db()).back(), "Stahl \xC3\xBC \xE2\x8C\x80");
}

TEST_F(CuttingDataTest, SavingWhatIsNotAMapWritesNothing) {
  write(user_file(), R"({"Mine": {}})");
  // An array, a string, null and a number are each refused before the file is touched, and the old
  // content is still there after all four.
  for (const ordered_json& v : {ordered_json::array({1}), ordered_json("x"), ordered_json(nullptr), ordered_json(5)}) {
    const auto [ok, message] = materials->save_user_material_db(v);
    EXPECT_FALSE(ok);
    EXPECT_EQ(message, "Data to save must be a dictionary.");
  }
  EXPECT_EQ(read(user_file()), R"({"Mine": {}})");
}

TEST_F(CuttingDataTest, AnUnwritableFileOrFolderIsPermissionDenied) {
  const ordered_json presets = {{"Mine", ordered_json::object()}};
  write(user_file(), R"({"Old": {}})");
  const std::string path = user_file().string();
  // A locked file and a locked folder must give the same answer. The message names the file in
  // both rounds, even when the folder is what refuses.
  for (const fs::path& locked : {user_file(), user_file().parent_path()}) {
    WriteLock lock(locked.string());
    if (!lock.ok()) GTEST_SKIP() << "cannot make a path unwritable here";
    // Permission bits do not stop root, so a refusal under root carries EPERM, whereas an ordinary
    // user gets EACCES.
    const int code = ::geteuid() == 0 ? EPERM : EACCES;
    const auto [ok, message] = materials->save_user_material_db(presets);
    EXPECT_FALSE(ok);
    EXPECT_EQ(message, "Permission denied writing to:\n" + path + "\nError: " + os_error_text(code, path)) << locked;
  }
  EXPECT_EQ(read(user_file()), R"({"Old": {}})");
}

TEST_F(CuttingDataTest, OtherWriteFailuresSayTheFileCouldNotBeWritten) {
  fs::remove_all(appdata() / "Kelvane");  // the folder is not made again by a save
  auto [ok, message] = materials->save_user_material_db({{"Mine", ordered_json::object()}});
  EXPECT_FALSE(ok);
  EXPECT_EQ(message, "Could not write User_Materials.json.\nError: [Errno 2] No such file or directory: '" +
                         user_file().string() + "'");

  fs::create_directories(user_file().parent_path());
  write(user_file(), R"({"Old": {}})");
  // JSON has no form for infinity, so the save fails while the text is being made, and the old
  // file must survive that.
  std::tie(ok, message) =
      materials->save_user_material_db({{"Mine", {{"Milling", {{"fz", std::numeric_limits<double>::infinity()}}}}}});
  EXPECT_FALSE(ok);
  EXPECT_EQ(message,
            "Could not write User_Materials.json.\nError: Out of range float values are not JSON compliant: inf");
  EXPECT_EQ(read(user_file()), R"({"Old": {}})");
}

TEST_F(CuttingDataTest, ASaveOverAnUnreadableFileKeepsItAsABackupAndNeverReplacesOne) {
  // One example for each way a file can be unreadable: a byte order mark, broken text, a list
  // instead of an object, bytes that are not UTF-8, and no content at all.
  const std::vector<std::string> unreadable = {std::string("\xEF\xBB\xBF{\"Lost\": {\"Milling\": {\"Vc\": 1}}}"),
                                               std::string("{\"Lost\": "), std::string("[\"Lost\"]"),
                                               std::string("{\"Stahl \xFC\": {}}"), std::string("")};
  // The first backup ends in ".bak" and later ones add a number: n = 1 gives ".bak.1" and n = 4
  // gives ".bak.4".
  const auto backup = [&](size_t n) {
    return fs::path(user_file().string() + ".bak" + (n == 0 ? std::string() : "." + std::to_string(n)));
  };
  for (size_t n = 0; n < unreadable.size(); ++n) {
    // This overwrites the good file saved in the round before, so each round starts from an
    // unreadable file with n backups already beside it.
    write(user_file(), unreadable[n]);
    const ordered_json presets = {{"Mine", {{"Milling", {{"Vc", 90}}}}}};
    const auto [ok, message] = materials->save_user_material_db(presets);
    EXPECT_TRUE(ok);
    EXPECT_EQ(message,
              "Materials saved successfully.\n\nThe previous User_Materials.json could not be read; it "
              "was kept as a backup:\n" +
                  backup(n).string());
    // The message reports the backup, but the save itself must be complete: the new presets load
    // without the old content mixed in.
    EXPECT_EQ(materials->load_user_material_db(), presets);
  }
  // Every earlier backup still holds what it kept.
  for (size_t n = 0; n < unreadable.size(); ++n) EXPECT_EQ(read(backup(n)), unreadable[n]) << n;
  // Once the file reads again, saves replace it without a new backup.
  const auto [ok, message] = materials->save_user_material_db({{"Next", ordered_json::object()}});
  EXPECT_TRUE(ok);
  EXPECT_EQ(message, "Materials saved successfully.");
  // The five rounds used the names for n = 0 to 4, so a sixth backup would be ".bak.5", and it
  // must not exist.
  EXPECT_FALSE(fs::exists(backup(unreadable.size())));
}

// The table is read from the file each time and not kept in memory. A save replaces the whole user
// file, so "First" is gone after the second one: 28 built-in presets and "Second" make 29.
TEST_F(CuttingDataTest, EachReadSeesTheLatestSave) {
  ASSERT_TRUE(materials->save_user_material_db({{"First", ordered_json::object()}}).first);
  EXPECT_EQ(names(materials->get_merged_material_db()).back(), "First");
  ASSERT_TRUE(materials->save_user_material_db({{"Second", ordered_json::object()}}).first);
  const ordered_json merged = materials->get_merged_material_db();
  EXPECT_EQ(merged.size(), 29u);
  EXPECT_EQ(names(merged).back(), "Second");
}

TEST_F(CuttingDataTest, ReadsAndSavesOnlyARegularFile) {
  // Opening something other than a regular file can block, as a FIFO without a writer does, or act
  // on a device. Loads must therefore give an empty table, and saves must refuse and leave the
  // thing in place.
  for (const auto& kind : non_regular_kinds()) {
    SCOPED_TRACE(kind.name);
    // Each kind starts with an empty folder, so nothing made for the one before can get in the
    // way.
    fs::remove_all(user_file().parent_path());
    fs::create_directories(user_file().parent_path());
    const std::string p = user_file().string();
    if (!kind.make(p)) {
      // `GTEST_SKIP` would leave the whole test, so a kind that this system cannot make is only
      // noted and the loop goes on.
      std::cout << "[ SKIPPED  ] " << kind.name << ": cannot be made here\n";
      continue;
    }
    const auto before = kind_of(p);
    ordered_json loaded;
    // The printed line is caught and dropped, since only the empty result matters here.
    printed([&] { loaded = materials->load_user_material_db(); });
    EXPECT_EQ(loaded, ordered_json::object());
    const auto [ok, message] = materials->save_user_material_db({{"Mine", ordered_json::object()}});
    EXPECT_FALSE(ok);
    // Only the start of the message and the path are fixed, because the reason between them may
    // differ from kind to kind.
    EXPECT_EQ(message.rfind("Could not write User_Materials.json.\nError: ", 0), 0u) << message;
    EXPECT_NE(message.find(p), std::string::npos) << message;
    EXPECT_EQ(kind_of(p), before);
    // The refusal comes before any backup is made, so nothing is copied or moved aside.
    EXPECT_FALSE(fs::exists(p + ".bak"));
  }
}

// A file its owner may write but not read: the first save keeps it as a backup, and the second must neither
// replace that backup nor find the first save's file unreadable.
TEST_F(CuttingDataTest, AFileItsOwnerCannotReadKeepsItsBytesThroughTwoSaves) {
  const std::string original = R"({"Only Copy": {"Milling": {"Vc": 123}}})";
  write(user_file(), original);
  ::chmod(user_file().c_str(), 0200);
  // Saves "First" and then "Second", and tells whether both succeeded. The call stands to the left
  // of `&& ok`, so the second save runs even if the first one failed.
  const auto two_saves = [&] {
    bool ok = true;
    for (const char* name : {"First", "Second"})
      ok = materials
               ->update_user_material_db([&](ordered_json& user) {
                 // The change is made to the presets the store has just read. The unreadable
                 // original counts as empty, which is why "Only Copy" is missing from the final
                 // file and lives on in the backup alone.
                 user[name] = ordered_json::object();
                 return true;
               })
               .first &&
           ok;
    return ok;
  };
  // An ordinary user can run the saves in this process. What they print is caught and shown only
  // if one of them fails.
  if (::geteuid() != 0) {
    std::string out;
    bool ok = false;
    out = printed([&] { ok = two_saves(); });
    ASSERT_TRUE(ok) << out;
  } else {
    // Permissions do not stop root: the saves run as an ordinary user who owns the folder.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child hands the contents and then the folder itself to the other user, which it can do
      // only while still root. `lchown` changes a link itself and not its target.
      for (const auto& e : fs::recursive_directory_iterator(root_)) (void)::lchown(e.path().c_str(), 65534, 65534);
      (void)::chown(root_.c_str(), 65534, 65534);
      // The group is changed first, because after `setuid` the process no longer has the right to
      // change it. Code 77 tells the parent that the switch failed, which skips the test instead
      // of failing it. `_exit` ends the child without running the test program's own cleanup.
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(77);
      ::_exit(two_saves() ? 0 : 1);
    }
    int status = 0;
    // The parent waits for the child to end before it looks at the files, so both saves are
    // finished by then.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot run as an ordinary user here";
    ASSERT_EQ(WEXITSTATUS(status), 0);
  }
  std::vector<std::string> kept;
  for (const auto& e : fs::directory_iterator(user_file().parent_path()))
    if (e.path().filename().string().rfind("User_Materials.json.bak", 0) == 0) kept.push_back(read(e.path()));
  // There is exactly one backup and it holds the original bytes: the second save neither replaced
  // it nor added its own.
  EXPECT_EQ(kept, std::vector<std::string>{original});
  struct stat st;
  ASSERT_EQ(::stat(user_file().c_str(), &st), 0);
  // The new file must not inherit the write-only mode 0200. Its owner can read and write it, so
  // the second save could read what the first one wrote.
  EXPECT_EQ(st.st_mode & 0600, 0600u);
  EXPECT_EQ(names(materials->load_user_material_db()), (std::vector<std::string>{"First", "Second"}));
}

// The second save starts while the first holds the file between its read and its write: it waits, reads the
// first one's preset and keeps it.
TEST_F(CuttingDataTest, TwoSavesAtOnceKeepBothPresets) {
  // A second store on the same file, so the waiting has to work between separate objects and not
  // just within one.
  auto other = build_module<CuttingData>("cutting_data");
  ASSERT_TRUE(other);
  write(user_file(), R"({"Before": {}})");
  std::thread second;
  std::pair<bool, std::string> second_result;
  const auto first_result = materials->update_user_material_db([&](ordered_json& user) {
    // The thread starts inside the change function, at the point where the first save has read the
    // file but not yet written it.
    second = std::thread([&] {
      second_result = other->update_user_material_db([](ordered_json& u) {
        u["Second"] = ordered_json::object();
        return true;
      });
    });
    user["First"] = ordered_json::object();
    return true;
  });
  // `second_result` is written by the thread, so it may be read only after the join. The join also
  // comes before any check, since destroying a running `std::thread` ends the program.
  second.join();
  EXPECT_TRUE(first_result.first) << first_result.second;
  EXPECT_TRUE(second_result.first) << second_result.second;
  // The order shows the sequence: "Second" was added to a table that already held "First". Had the
  // second save read too early, its write would have dropped that preset.
  EXPECT_EQ(names(materials->load_user_material_db()), (std::vector<std::string>{"Before", "First", "Second"}));
  // A change that declines writes nothing.
  EXPECT_EQ(materials->update_user_material_db([](ordered_json&) { return false; }),
            (std::pair<bool, std::string>{false, ""}));
}

TEST_F(CuttingDataTest, ASaveRemovesWhatInterruptedSavesLeft) {
  const fs::path folder = user_file().parent_path();
  // Interrupted saves of the file, and of the backups an unreadable file is kept as.
  const std::vector<fs::path> leftovers = {folder / ".User_Materials.json.4242.7.tmp",
                                           folder / ".User_Materials.json.bak.4242.8.tmp",
                                           folder / ".User_Materials.json.bak.2.4242.9.tmp"};
  // Each leftover is a megabyte of opening braces, content that would not parse if it were ever
  // taken for the user's file.
  for (const auto& leftover : leftovers) write(leftover, std::string(1 << 20, '{'));
  write(folder / "User_Materials.json.bak", "an earlier backup");
  ASSERT_TRUE(materials->save_user_material_db({{"Mine", ordered_json::object()}}).first);
  for (const auto& leftover : leftovers) EXPECT_FALSE(fs::exists(leftover)) << leftover;
  // This also covers the temporary file of the save just made, which must be gone once the save
  // has succeeded.
  for (const auto& e : fs::directory_iterator(folder)) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
  EXPECT_EQ(read(folder / "User_Materials.json.bak"), "an earlier backup");
}

// The user's file a link to a FIFO in another folder: the save is refused, and nothing is made in that folder.
TEST_F(CuttingDataTest, ASaveThroughALinkToAFifoMakesNothingBesideIt) {
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directories(elsewhere);
  // The link is to be judged by what it points at: a FIFO, which could block a save that tried to
  // open it.
  ASSERT_EQ(::mkfifo((elsewhere / "pipe").c_str(), 0600), 0);
  fs::create_symlink(elsewhere / "pipe", user_file());
  const auto [ok, message] = materials->save_user_material_db({{"Mine", ordered_json::object()}});
  EXPECT_FALSE(ok);
  // The message names the user's own path and not the link's target.
  EXPECT_EQ(message, "Could not write User_Materials.json.\nError: Not a regular file: '" + user_file().string() + "'");
  std::vector<fs::path> there;
  for (const auto& e : fs::directory_iterator(elsewhere)) there.push_back(e.path().filename());
  // Neither a temporary file nor a backup may appear beside the target, so the FIFO is still the
  // only entry there.
  EXPECT_EQ(there, std::vector<fs::path>{"pipe"});
  // The link itself must also stay; a save that put a regular file in its place would cut the
  // user's chosen connection.
  EXPECT_TRUE(fs::is_symlink(user_file()));
}
}  // namespace
}  // namespace kelvane::testing
