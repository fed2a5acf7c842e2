// The full 3D run on real freeform parts nobody here modelled, and on the sample mould, from above and from
// below, as the run calls it (with the survey's blacklist and the sample library), judged face by face as a
// programmer judges the program: every face a vertical tool reaches, sloped from 0.1 to 88 degrees and no part
// of a hole, is finished by exactly one operation whose ball can form it and is long enough; no face is in two
// finishing operations; no face of the surface blacklist is machined; every bottom lies at most 0.3 mm below
// the faces it finishes; the host accepts every toolpath.
#include <filesystem>
#include <sstream>

#include "host/sim/brep/brep_document.h"
#include "surface3d/surface_survey.h"
#include "tests/support/testdata.h"
#include "tests/unit/freeform_mill/finish_oracle.h"
#include "tests/unit/freeform_mill/mill_fixture.h"

using namespace kelvane;

namespace freeform_test {
namespace {

using FM = freeform::FreeformMillModule;

std::vector<std::string> parts() {
  auto out = kelvane_test::testdataFiles("freeform", ".stp");
  out.push_back(kelvane_test::sample_part("sample_mould.step"));
  return out;
}

std::string family_of(const std::string& name) { return name.substr(0, name.find(" - ")); }

double tool_length_mm(const freeform::ToolPtr& tool, const char* name) {
  auto p = tool->parameters()->itemByName(name);
  auto value = p ? host::cast<host::FloatParameterValue>(p->value()) : nullptr;
  return value ? value->value() * 10.0 : 0.0;
}

// "-12.30 mm" as a number of millimetres.
double offset_mm(const std::string& text) { return std::stod(text); }

std::string describe(const FaceFacts& f) {
  std::ostringstream out;
  out << "face " << f.index << " (" << type_name(f.type) << ", slope " << f.slope_min << "-" << f.slope_max << ", z "
      << f.low_mm << " to " << f.high_mm;
  if (f.hollow_mm) out << ", hollow r " << *f.hollow_mm;
  out << ")";
  return out.str();
}

class RealParts3d : public testing::TestWithParam<std::string> {};

TEST_P(RealParts3d, FinishEveryReachableFaceOnceWithABallThatFormsIt) {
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
    const bool needs_3d = survey->survey(ctx->setup, ctx->vec_transform, ctx->pt_transform);
    const FinishOracle oracle(ctx->pt_transform, ctx->vec_transform);
    std::map<std::string, FaceFacts> facts;
    int index = 0;
    for (const auto& body : FM::_get_all_bodies(rig.models()))
      for (const auto& face : body->faces()) facts.emplace(face->entityToken(), oracle.facts(face, ++index));
    if (!needs_3d) {
      for (const auto& [token, f] : facts) EXPECT_FALSE(f.needs_finish()) << describe(f) << " needs 3D finishing";
      continue;
    }
    rig.mill->run(std::nullopt, run_options("Orrimax Tools Library.json", survey->get_survey_blacklist()));
    for (const auto& m : rig.messages()) ADD_FAILURE() << m;
    auto& m = *rig.mill;
    std::set<std::string> left;
    for (const auto& faces : m.LEFT_UNMACHINED_FACES) left.insert(faces.begin(), faces.end());
    const auto balls = m._get_ball_end_mills(nullptr);
    double stock_top = -INFINITY;
    {
      auto box = rig.setup()->stockBox();
      stock_top = std::max(oracle.z_extent_of_box(*box).second, stock_top);
    }

    std::map<std::string, std::vector<std::string>> finished_by;
    const auto ops = rig.operations();
    for (const auto& op : ops) {
      const std::string family = family_of(op->name());
      SCOPED_TRACE(op->name());
      if (family == "Rough 3D") {
        EXPECT_EQ(Rig::tool_type(op->tool()), "flat end mill");
        continue;
      }
      ASSERT_EQ(Rig::tool_type(op->tool()), "ball end mill");
      const auto machined = Rig::machined(op);
      ASSERT_FALSE(machined.empty());
      const double ball_r = FM::_get_tool_diameter(op->tool()) / 2;
      double low = INFINITY, high = -INFINITY;
      for (const auto& token : machined) {
        const FaceFacts& f = facts.at(token);
        finished_by[token].push_back(op->name());
        low = std::min(low, f.low_mm), high = std::max(high, f.high_mm);
        EXPECT_FALSE(m.SURFACE_BLACKLIST.count(token)) << describe(f) << " is on the surface blacklist";
        EXPECT_FALSE(f.hole_part) << describe(f) << " belongs to a hole";
        EXPECT_TRUE(f.reachable || f.hole_round) << describe(f) << " is machined but no tool reaches it";
        if (f.hollow_mm) {
          EXPECT_LE(ball_r, *f.hollow_mm + 0.05) << "the ball cannot form " << describe(f);
        }
      }
      // The host measures "from surface top" from the top of the faces the operation machines.
      ASSERT_EQ(Rig::expression(op, "bottomHeight_mode"), "'from surface top'");
      const double bottom = high + offset_mm(Rig::expression(op, "bottomHeight_offset"));
      EXPECT_LE(bottom, low + 1e-6) << "the bottom stops above the faces";
      EXPECT_GE(bottom, low - 0.3 - 1e-6) << "the bottom lies more than 0.3 mm below the faces";
      EXPECT_GE(tool_length_mm(op->tool(), "tool_bodyLength") + 1e-6, stock_top - low) << "the tool is too short";
    }

    for (const auto& [token, f] : facts) {
      const auto it = finished_by.find(token);
      const size_t count = it == finished_by.end() ? 0 : it->second.size();
      if (left.count(token)) {
        EXPECT_EQ(count, 0u) << describe(f) << " is finished and listed as left unmachined";
        // Left only when no ball of the library could both form it and reach its depth.
        for (const auto& ball : balls) {
          const bool forms = !f.hollow_mm || FM::_get_tool_diameter(ball) / 2 <= *f.hollow_mm + 0.05;
          EXPECT_FALSE(forms && tool_length_mm(ball, "tool_bodyLength") + 1e-6 >= stock_top - f.low_mm)
              << describe(f) << " is left although " << ball->parameters()->itemByName("tool_description")->expression()
              << " forms and reaches it";
        }
      } else if (f.needs_finish()) {
        EXPECT_EQ(count, 1u) << describe(f) << " is finished " << count << " times";
      } else {
        EXPECT_LE(count, 1u) << describe(f) << " is finished " << count << " times";
      }
    }

    rig.cam()->generateAllToolpaths(false);
    for (int i = 0; i < 200; ++i) rig.host().app().doEvents();
    for (const auto& op : ops) EXPECT_TRUE(op->isToolpathValid()) << op->name() << ": " << op->generationMessage();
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
