// The CAM seam seen from a loaded module: one CAM manager for the whole process, and host objects that cast
// across the module boundary.
#include "cam_fixture.h"
#include "tests/unit/cam/probe/cam_probe.h"

namespace camtest {
namespace {

class FromAModule : public CamFixture {
 public:
  void SetUp() override {
    CamFixture::SetUp();
    host_->loader().appendPath(CAM_PROBE_DIR);
    probe_ = host_->loader().loadAs<CamProbe>("cam_probe");
  }
  host::Ptr<CamProbe> probe_;
  const std::string url_ = "toollibraryroot://Local/Orrimax Tools Library.json";
};

TEST_F(FromAModule, LibrariesAndToolsReadTheSame) {
  EXPECT_EQ(probe_->libraryCount(url_), static_cast<int>(library()->count()));
  EXPECT_EQ(probe_->libraryCount("toollibraryroot://Local/../outside.json"), -1);
  EXPECT_DOUBLE_EQ(probe_->firstDiameter(url_, "drill"), 0.1);
  EXPECT_EQ(probe_->firstDiameter(url_, "no such type"), -1);
}

TEST_F(FromAModule, OperationsMadeInAModuleLandInTheSetup) {
  EXPECT_EQ(probe_->addPocket(url_, "tolerance", "0.01 mm"), "Probe Pocket");
  ASSERT_EQ(setup_->operations()->count(), 1u);
  EXPECT_EQ(setup_->operations()->item(0)->parameters()->itemByName("tolerance")->expression(), "0.01 mm");
  // The host's refusal reaches the module as a HostError it can catch.
  EXPECT_EQ(probe_->addPocket(url_, "tolerance", "--0.01 mm").rfind("HostError: ", 0), 0u);
  EXPECT_EQ(setup_->operations()->count(), 1u);
}

}  // namespace
}  // namespace camtest
