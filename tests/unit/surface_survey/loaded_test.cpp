/*
 * Loads the survey by name through the host's module loader, instead of using the instance the rig
 * builds in-process, and runs it on a plain block and on STEP parts. The loader hands out one
 * shared instance, so its blacklist carries over from call to call until the next survey replaces
 * it. The add-in folder has to be on the loader's path before the module is asked for.
 */
#include <filesystem>

#include "host/sim/brep/brep_document.h"
#include "tests/support/testdata.h"
#include "tests/unit/surface_survey/survey_fixture.h"

using namespace kelvane;

namespace survey_test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> real_parts() {
  std::vector<std::string> paths{kelvane_test::sample_part("sample_plate.step")};
  paths.push_back(kelvane_test::ctc02());
  return paths;
}

// Fills the same struct that a builder returns, so that a rig can take it. Only the first body of
// the root component is surveyed.
support::Part opened(const std::string& path) {
  support::Part p;
  p.document = sim::openStepDocument(path);
  p.design = sim::designOf(p.document);
  p.body = p.design->rootComponent()->bRepBodies().at(0);
  return p;
}

TEST(Loaded, FromTheSurfacingPackageOnceForTheProcess) {
  Rig rig(support::PartBuilder().box(40, 40, 20).build());
  rig.host().loader().appendPath(rig.host().addinDir());
  auto survey = rig.host().loader().loadAs<SurfaceSurvey>("surfacing.surface_survey");
  ASSERT_TRUE(survey);
  // Must come before the first survey, while the shared instance has no result yet.
  EXPECT_TRUE(survey->get_survey_blacklist().empty());
  EXPECT_EQ(rig.host().loader().loadAs<SurfaceSurvey>("surfacing.surface_survey"), survey);
  EXPECT_FALSE(survey->survey(rig.setup(), rig.vec(), rig.pt()));
}

TEST(Loaded, RealPartsFromAboveAndBelow) {
  for (const auto& path : real_parts()) {
    for (bool flipped : {false, true}) {
      SCOPED_TRACE(path + (flipped ? " from below" : " from above"));
      sim::SetupOptions options;
      options.flipped = flipped;
      Rig rig(opened(path), options);
      rig.host().loader().appendPath(rig.host().addinDir());
      auto survey = rig.host().loader().loadAs<SurfaceSurvey>("surfacing.surface_survey");
      bool needs_3d = false;
      // The result is assigned inside the macro, so a throw is reported as a failure and the value
      // can still be checked below.
      ASSERT_NO_THROW(needs_3d = survey->survey(rig.setup(), rig.vec(), rig.pt()));
      const Tokens faces = tokens_of(rig.part().body->faces());
      // A token that names no face of this body, such as one kept from an earlier survey, fails
      // here.
      for (const auto& token : survey->get_survey_blacklist()) EXPECT_TRUE(faces.count(token)) << token;
      // The sample plate's top edge and one pocket floor are rounded by 3 mm: small enough for 2.5D tools, so
      // the survey leaves every corner of those roundings alone and finds nothing that needs 3D milling.
      if (path.find("sample_plate") != std::string::npos) {
        EXPECT_FALSE(needs_3d);
        const auto blacklist = survey->get_survey_blacklist();
        for (const auto& torus : rig.part().facesOfType(host::SurfaceTypes::TorusSurfaceType))
          EXPECT_TRUE(blacklist.count(torus->entityToken())) << torus->entityToken();
      }
    }
  }
}

}  // namespace
}  // namespace survey_test
