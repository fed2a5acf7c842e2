/*
 * Loads the stores through the dynamic module loader instead of building them in-process, to check
 * what a first load, a repeated load and a reload each do. A module's setup runs when it is
 * loaded, so the environment must be arranged before that call.
 */
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "host/sim/loader/module_loader.h"
#include "store/cutting_data.h"
#include "store/machine_profile.h"
#include "tests/unit/stores/store_files.h"

using namespace kelvane;

namespace kelvane::testing {
namespace {

class StoreModulesTest : public StoreFilesTest {
 protected:
  void SetUp() override {
    StoreFilesTest::SetUp();
    loader_ = std::make_unique<sim::DlModuleLoader>();
    loader_->appendPath(KELVANE_ADDIN_DIR);
    // The installed loader is a plain pointer and loader_ keeps the ownership, so it must be
    // uninstalled before loader_ is destroyed.
    host::ModuleLoader::install(loader_.get());
  }
  void TearDown() override {
    // Modules are unloaded while the loader is still installed and the temporary folder still
    // exists.
    loader_->unloadAll();
    host::ModuleLoader::install(nullptr);
    StoreFilesTest::TearDown();
  }
  std::unique_ptr<sim::DlModuleLoader> loader_;
};

TEST_F(StoreModulesTest, CuttingDataSetsUpItsFolderOncePerProcess) {
  // Must come before the first load, which is when the folder is chosen and the warning printed.
  appdata_env_.unset();
  ::testing::internal::CaptureStdout();
  auto first = host::loader().loadAs<CuttingData>("cutting_data");
  auto second = host::loader().loadAs<CuttingData>("cutting_data");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Warning (cutting_data): APPDATA env not found. Falling back to HOME_DIR.\n");
  // The second load returns the object already built, which is why the warning appears once.
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(first->USER_MATERIALS_PATH(), (home() / "Kelvane" / "User_Materials.json").string());
  EXPECT_EQ(first->get_merged_material_db().size(), 28u);
}

TEST_F(StoreModulesTest, MachineProfileReloadRebuildsOnlyItsConstant) {
  auto profile = host::loader().loadAs<MachineProfile>("machine_profile");
  ASSERT_TRUE(profile->save_settings({{"max_spindle_rpm", 8000}}).first);
  auto reloaded = host::loader().reloadAs<MachineProfile>("machine_profile");
  EXPECT_EQ(reloaded->get_current_settings()["max_spindle_rpm"], 8000);
  // The file now says 8000 while the constant stays 12000: saved settings survive a reload and do
  // not leak into the defaults.
  EXPECT_EQ(reloaded->DEFAULT_SETTINGS()["max_spindle_rpm"], 12000);
  // Without APPDATA the file beside the module file is the one meant.
  appdata_env_.unset();
  // Only the path is asked for; no load or save is made in that directory.
  EXPECT_EQ(fs::path(reloaded->_get_settings_path()).parent_path(), fs::path(KELVANE_ADDIN_DIR));
}

}  // namespace
}  // namespace kelvane::testing
