/*
 * Tests how the profile finds, loads and saves its settings file, without any dialog. Loading lays
 * the file's object over the defaults, and answers with the plain defaults when the file cannot be
 * used. Saving returns a success flag with a message instead of throwing, and a failed save leaves
 * what was there before. The path is worked out from APPDATA at call time, so tests can repoint
 * the variable after the fixture has built the module. Results are compared as exact text, which
 * pins key order and number form as well as values.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <vector>

#include "common/text_file.h"
#include "store/machine_profile.h"
#include "tests/unit/common/file_kinds.h"
#include "tests/unit/common/write_lock.h"
#include "tests/unit/stores/store_files.h"

using namespace kelvane;

namespace kelvane::testing {
namespace {

// Being text, this also fixes the order of the keys and the kind of each number: 50.0 is a real
// and 12000 an integer.
constexpr const char* kDefaultsJson =
    R"({"clearance_height_mm":50.0,"retract_height_mm":10.0,"max_spindle_rpm":12000,"max_feed_mmpm":5000})";

class MachineSettingsStoreTest : public StoreFilesTest {
 protected:
  void SetUp() override {
    StoreFilesTest::SetUp();
    profile = build_module<MachineProfile>("machine_profile");
    ASSERT_TRUE(profile);
  }
  // Holds only while APPDATA is as the base SetUp left it; tests that repoint the variable build
  // their own expected path.
  fs::path settings_file() const { return appdata() / "KELVANE" / "machine_settings.json"; }
  std::shared_ptr<MachineProfile> profile;
};

TEST_F(MachineSettingsStoreTest, DefaultsHoldTheFourKeysInOrder) {
  EXPECT_EQ(profile->DEFAULT_SETTINGS().dump(), kDefaultsJson);
  EXPECT_TRUE(profile->DEFAULT_SETTINGS()["clearance_height_mm"].is_number_float());
  EXPECT_TRUE(profile->DEFAULT_SETTINGS()["max_spindle_rpm"].is_number_integer());
}

TEST_F(MachineSettingsStoreTest, MissingProductFolderIsCreatedAndDefaultsReturned) {
  // Neither level exists, so the module has to create the whole chain of folders and not just the
  // last one.
  const fs::path nested = root_ / "not" / "yet";
  appdata_env_.set(nested.string());
  // A load alone is enough to create the folder, although it finds no file to read.
  EXPECT_EQ(profile->load_settings().dump(), kDefaultsJson);
  EXPECT_TRUE(fs::is_directory(nested / "KELVANE"));
  EXPECT_EQ(profile->_get_settings_path(), (nested / "KELVANE" / "machine_settings.json").string());
}

TEST_F(MachineSettingsStoreTest, WithoutAppdataTheFileLivesBesideTheModule) {
  // An empty APPDATA must count the same as an unset one, so both go through the same checks.
  for (bool empty : {false, true}) {
    if (empty)
      appdata_env_.set("");
    else
      appdata_env_.unset();
    // The first round leaves a file with a feed of 3000, which would otherwise be loaded where the
    // second round expects the defaults.
    fs::remove(module_dir() / "machine_settings.json");
    EXPECT_EQ(profile->_get_settings_path(), (module_dir() / "machine_settings.json").string());
    EXPECT_EQ(profile->load_settings().dump(), kDefaultsJson);
    kelvane::ordered_json s = profile->DEFAULT_SETTINGS();
    s["max_feed_mmpm"] = 3000;
    EXPECT_TRUE(profile->save_settings(s).first);
    EXPECT_EQ(profile->load_settings()["max_feed_mmpm"], 3000);
    // In this mode the file sits directly in the module's folder, with no product folder made in
    // either place.
    EXPECT_FALSE(fs::exists(appdata() / "KELVANE"));
    EXPECT_FALSE(fs::exists(module_dir() / "KELVANE"));
  }
}

struct FileCase {
  const char* name;
  std::string bytes;
  std::string loaded;  // compact JSON of the loaded record
};

TEST_F(MachineSettingsStoreTest, LaysTheFileOverTheDefaultsOrFallsBackSilently) {
  // Default keys keep their places and extra keys follow them, whatever the order in the file.
  // Values are taken as they stand: 30 stays an integer, and "high" or null replaces the default.
  // If the text does not parse or is not an object, the whole of it is dropped, so the 8000 in the
  // truncated, byte order mark and bad UTF-8 cases does not survive.
  const FileCase cases[] = {
      {"partial", R"({"max_spindle_rpm": 8000})",
       R"({"clearance_height_mm":50.0,"retract_height_mm":10.0,"max_spindle_rpm":8000,"max_feed_mmpm":5000})"},
      {"reordered with extra",
       R"({"extra": [1, "a"], "max_feed_mmpm": 4000, "clearance_height_mm": 30, "retract_height_mm": 5.5})",
       R"({"clearance_height_mm":30,"retract_height_mm":5.5,"max_spindle_rpm":12000,"max_feed_mmpm":4000,"extra":[1,"a"]})"},
      {"wrong types kept", R"({"clearance_height_mm": "high", "max_feed_mmpm": true, "retract_height_mm": null})",
       R"({"clearance_height_mm":"high","retract_height_mm":null,"max_spindle_rpm":12000,"max_feed_mmpm":true})"},
      {"array", "[1, 2]", kDefaultsJson},
      {"number", "42", kDefaultsJson},
      {"string", "\"x\"", kDefaultsJson},
      {"null", "null", kDefaultsJson},
      {"empty", "", kDefaultsJson},
      {"broken", "{\"max_spindle_rpm\": 8000", kDefaultsJson},
      {"bom", "\xEF\xBB\xBF{\"max_spindle_rpm\": 8000}", kDefaultsJson},
      {"nested too deep", "{\"extra\": " + std::string(50000, '[') + std::string(50000, ']') + "}", kDefaultsJson},
      {"not utf-8", "{\"max_spindle_rpm\": 8000, \"n\": \"\xFF\"}", kDefaultsJson},
  };
  for (const auto& c : cases) {
    write(settings_file(), c.bytes);
    ::testing::internal::CaptureStdout();
    // Both readers run while standard output is captured, so a warning printed by either one would
    // fail the check for silence.
    EXPECT_EQ(profile->load_settings().dump(), c.loaded) << c.name;
    EXPECT_EQ(profile->get_current_settings().dump(), c.loaded) << c.name;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << c.name;
    EXPECT_EQ(read(settings_file()), c.bytes) << c.name << ": the bad file must stay as it was";
  }
}

TEST_F(MachineSettingsStoreTest, AFolderInPlaceOfTheFileGivesTheDefaults) {
  // The full path is created as folders, so machine_settings.json is itself a directory here.
  fs::create_directories(settings_file());
  EXPECT_EQ(profile->load_settings().dump(), kDefaultsJson);
}

TEST_F(MachineSettingsStoreTest, SavesTheExactFileForm) {
  const auto [ok, message] = profile->save_settings(profile->DEFAULT_SETTINGS());
  EXPECT_TRUE(ok);
  EXPECT_EQ(message, "Settings saved successfully.");
  // The form is fixed to the byte: two spaces of indent, a space after each colon and no newline
  // at the end.
  EXPECT_EQ(read(settings_file()),
            "{\n"
            "  \"clearance_height_mm\": 50.0,\n"
            "  \"retract_height_mm\": 10.0,\n"
            "  \"max_spindle_rpm\": 12000,\n"
            "  \"max_feed_mmpm\": 5000\n"
            "}");
}

TEST_F(MachineSettingsStoreTest, WritesExactlyTheRecordGivenAndReadsItBack) {
  // Starts from an empty object with keys out of the default order, to show that saving neither
  // merges in defaults nor sorts.
  kelvane::ordered_json s = kelvane::ordered_json::object();
  s["retract_height_mm"] = 12.345678901234567;
  s["clearance_height_mm"] = 100000.0;
  s["note"] = "Fräse ⌀6";
  ASSERT_TRUE(profile->save_settings(s).first);
  EXPECT_EQ(read(settings_file()),
            "{\n"
            "  \"retract_height_mm\": 12.345678901234567,\n"
            "  \"clearance_height_mm\": 100000.0,\n"
            "  \"note\": \"Fr\\u00e4se \\u23006\"\n"
            "}");
  const kelvane::ordered_json loaded = profile->load_settings();
  // Loading restores the default key order, supplies the two limits the file lacks and puts the
  // unknown note last.
  EXPECT_EQ(loaded.dump(),
            R"({"clearance_height_mm":100000.0,"retract_height_mm":12.345678901234567,"max_spindle_rpm":12000,)"
            R"("max_feed_mmpm":5000,"note":"Fräse ⌀6"})");
}

TEST_F(MachineSettingsStoreTest, EveryReadIsAFreshRecord) {
  kelvane::ordered_json first = profile->get_current_settings();
  // Changes and erases keys in the returned record; the reads below would show it if that record
  // were shared with the module.
  first["max_spindle_rpm"] = 1;
  first.erase("max_feed_mmpm");
  EXPECT_EQ(profile->get_current_settings().dump(), kDefaultsJson);
  EXPECT_EQ(profile->DEFAULT_SETTINGS().dump(), kDefaultsJson);
}

TEST_F(MachineSettingsStoreTest, AProductFolderThatCannotBeCreatedFailsTheSaveAndDefaultsTheLoad) {
  const fs::path blocker = root_ / "a_file";
  // A regular file stands where the APPDATA folder should be, so no folder can be created beneath
  // it.
  write(blocker, "x");
  appdata_env_.set(blocker.string());
  // The path function itself throws. The load turns that into the defaults and the save into a
  // failed result with a message.
  EXPECT_THROW(profile->_get_settings_path(), std::runtime_error);
  EXPECT_EQ(profile->load_settings().dump(), kDefaultsJson);
  const auto [ok, message] = profile->save_settings(profile->DEFAULT_SETTINGS());
  EXPECT_FALSE(ok);
  EXPECT_EQ(message, "Failed to save settings: [Errno 20] Not a directory: '" + (blocker / "KELVANE").string() + "'");
}

TEST_F(MachineSettingsStoreTest, AnUnwritableFolderFailsTheSaveAndKeepsTheOldFile) {
  ASSERT_TRUE(profile->save_settings(profile->DEFAULT_SETTINGS()).first);
  const std::string before = read(settings_file());
  kelvane::ordered_json s = profile->DEFAULT_SETTINGS();
  // Differs from the stored 5000, so a save that got through would show in the final comparison.
  s["max_feed_mmpm"] = 1;
  // The folder is locked in the first round and the file alone in the second. A file that is
  // itself unwritable must also refuse the save, even though its folder is not locked then.
  for (const fs::path& locked : {settings_file().parent_path(), settings_file()}) {
    WriteLock lock(locked.string());
    if (!lock.ok()) GTEST_SKIP() << "cannot make a path unwritable here";
    const int code = ::geteuid() == 0 ? EPERM : EACCES;
    const auto [ok, message] = profile->save_settings(s);
    EXPECT_FALSE(ok);
    EXPECT_EQ(message, "Failed to save settings: " + os_error_text(code, settings_file().string())) << locked;
  }
  EXPECT_EQ(read(settings_file()), before);
  // Nothing but the file and the lock file beside it.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(settings_file().parent_path())) left.push_back(e.path().filename());
  // A directory is listed in no fixed order, so the names are sorted before they are compared.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"machine_settings.json", "machine_settings.json.lock"}));
}

TEST_F(MachineSettingsStoreTest, ARecordThatWouldNotReadBackIsNotWritten) {
  ASSERT_TRUE(profile->save_settings(profile->DEFAULT_SETTINGS()).first);
  const std::string before = read(settings_file());
  kelvane::ordered_json s = profile->DEFAULT_SETTINGS();
  // JSON has no form for NaN, so the save must refuse the record before it touches the existing
  // file.
  s["clearance_height_mm"] = std::numeric_limits<double>::quiet_NaN();
  const auto [ok, message] = profile->save_settings(s);
  EXPECT_FALSE(ok);
  EXPECT_EQ(message, "Failed to save settings: Out of range float values are not JSON compliant: nan");
  EXPECT_EQ(read(settings_file()), before);
}

TEST_F(MachineSettingsStoreTest, ReadsAndSavesOnlyARegularFile) {
  for (const auto& kind : non_regular_kinds()) {
    SCOPED_TRACE(kind.name);
    // Clears away the object made for the previous kind; the folder is then made again so the next
    // one has a place to go.
    fs::remove_all(settings_file().parent_path());
    fs::create_directories(settings_file().parent_path());
    const std::string p = settings_file().string();
    if (!kind.make(p)) {
      std::cout << "[ SKIPPED  ] " << kind.name << ": cannot be made here\n";
      // Goes on to the next kind, where GTEST_SKIP would leave the test and drop the remaining
      // ones.
      continue;
    }
    const auto before = kind_of(p);
    EXPECT_EQ(profile->load_settings(), profile->DEFAULT_SETTINGS());
    const auto [ok, message] = profile->save_settings(profile->DEFAULT_SETTINGS());
    EXPECT_FALSE(ok);
    EXPECT_EQ(message.rfind("Failed to save settings: ", 0), 0u) << message;
    EXPECT_NE(message.find(p), std::string::npos) << message;
    // The save must not swap the object for a regular file, so its kind is compared with the one
    // noted before the calls.
    EXPECT_EQ(kind_of(p), before);
  }
}

TEST_F(MachineSettingsStoreTest, ASaveRemovesWhatInterruptedSavesLeft) {
  const fs::path leftover = settings_file().parent_path() / ".machine_settings.json.99.0.tmp";
  // One mebibyte of opening braces: the leftover has real size and is not valid JSON, and the save
  // has to remove it all the same.
  write(leftover, std::string(1 << 20, '{'));
  ASSERT_TRUE(profile->save_settings(profile->DEFAULT_SETTINGS()).first);
  EXPECT_FALSE(fs::exists(leftover));
}

}  // namespace
}  // namespace kelvane::testing
