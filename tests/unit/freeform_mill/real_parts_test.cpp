// The full 3D run on real freeform parts nobody here modelled, and on the sample mould, from above and from
// below, as the run calls it (with the survey's blacklist and the sample library): no failure escapes, the host
// accepts every operation, no face is finished twice, no blacklisted face is selected, and every 3D operation
// has the tool kind its strategy needs.
#include <filesystem>

#include "host/sim/brep_document.h"
#include "surface3d/surface_survey.h"
#include "tests/support/testdata.h"
#include "tests/unit/freeform_mill/mill_fixture.h"

using namespace kelvane;

namespace freeform_test {
namespace {

using Mill = freeform::FreeformMillModule;

std::vector<std::string> parts() {
  auto out = kelvane_test::testdataFiles("freeform", ".stp");
  out.push_back(std::string(KELVANE_SOURCE_DIR) + "/samples/parts/sample_mould.step");
  return out;
}

std::string family_of(const std::string& name) { return name.substr(0, name.find(" - ")); }

class RealParts3d : public testing::TestWithParam<std::string> {};

TEST_P(RealParts3d, CreateOnlyOperationsTheHostAccepts) {
  ASSERT_TRUE(std::filesystem::exists(GetParam())) << GetParam() << " is missing";
  for (bool flipped : {false, true}) {
    SCOPED_TRACE(flipped ? "from below" : "from above");
    auto document = sim::openStepDocument(GetParam());
    auto design = sim::designOf(document);
    host::Entities models;
    for (const auto& b : design->allBodiesInRoot()) models.push_back(b);
    Rig rig(document, models, from_below(flipped));
    auto survey = rig.host().loader().loadAs<SurfaceSurvey>("surfacing.surface_survey");
    auto ctx = rig.mill->_get_cam_context(rig.host().application());
    ASSERT_TRUE(ctx);
    survey->survey(ctx->setup, ctx->vec_transform, ctx->pt_transform);
    const auto survey_blacklist = survey->get_survey_blacklist();
    rig.mill->run(std::nullopt, run_options("Orrimax Tools Library.json", survey_blacklist));
    for (const auto& m : rig.messages()) ADD_FAILURE() << m;

    auto& m = *rig.mill;
    std::set<std::string> scallop_candidates;
    for (const auto& f : m.scallop_candidates(rig.models(), rig.z)) scallop_candidates.insert(f->entityToken());
    std::map<std::string, std::string> owner;
    const auto ops = rig.operations();
    for (const auto& op : ops) {
      const std::string family = family_of(op->name());
      const std::string tool_type = Rig::tool_type(op->tool());
      if (family == "Rough 3D") {
        EXPECT_EQ(tool_type, "flat end mill");
        continue;
      }
      EXPECT_EQ(tool_type, "ball end mill") << op->name();
      const auto machined = Rig::machined(op);
      EXPECT_FALSE(machined.empty()) << op->name();
      for (const auto& token : machined) {
        auto face = host::cast<host::BRepFace>(design->findEntityByToken(token).at(0));
        // Faces a strategy adds by widening its group are not its own claims.
        const bool widened =
            (family == "Parallel" && face->geometry()->surfaceType() != host::SurfaceTypes::PlaneSurfaceType) ||
            (family == "Scallop" && !scallop_candidates.count(token));
        if (widened) continue;
        EXPECT_TRUE(owner.emplace(token, family).second) << token << ": " << owner[token] << " and " << family;
        EXPECT_FALSE(m.SURFACE_BLACKLIST.count(token)) << token << " in " << op->name();
      }
    }
    rig.cam()->generateAllToolpaths(false);
    for (int i = 0; i < 200; ++i) rig.host().app().doEvents();
    for (const auto& op : ops)
      EXPECT_TRUE(op->isToolpathValid()) << op->name() << ": " << op->generationMessage();
    testing::Test::RecordProperty(flipped ? "operations_flipped" : "operations", static_cast<int>(ops.size()));
  }
}

INSTANTIATE_TEST_SUITE_P(Parts, RealParts3d, testing::ValuesIn(parts()),
                         [](const testing::TestParamInfo<std::string>& param_info) {
                           std::string n = std::filesystem::path(param_info.param).stem().string();
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

}  // namespace
}  // namespace freeform_test
