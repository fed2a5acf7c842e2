// The run with the optional neighbours present (as fakes): the 3D survey and strategies, and the special-pocket
// survey and builder behind the hook.
#include "core/run_inputs_json.h"
#include "tests/unit/run/run_fixture.h"

using namespace kelvane;

namespace {

using run_test::json;

using run_test::Neighbours;
using run_test::RunHost;

// Module names passed to RunHost::probe, which gives access to the fake behind each one, so a test
// can set its knobs before the run and read its recorded calls afterwards.
constexpr const char* kSurvey3d = "surfacing.surface_survey";
constexpr const char* kMill = "surfacing.freeform_mill";
constexpr const char* kPocketSurvey = "pocketing.apocket_survey";
constexpr const char* kPocketBuilder = "pocketing.apocket_builder";

// ---- 3D --------------------------------------------------------------------------------------------------------

TEST(ThreeD, AutomaticRunMillsTheSurveyedSurfacesAndTheBarStepsBack) {
  RunHost h({.surfacing = true});
  h.set_up(run_test::workshop_part());
  ASSERT_TRUE(h.core().AVAILABLE_3D);
  core::RunRequest request;
  request.tool_library_path = "Orrimax Tools Library.json";
  request.material_data = json{{"name", "Steel"}};
  h.run(request);
  EXPECT_EQ(h.probe(kSurvey3d).calls, std::vector<std::string>{"survey"});
  // The fake's full run prints the size of the blacklist, not its tokens, so the 2 stands for the
  // two tokens the fake survey returns. Comparing the whole list also proves that neither the
  // rough-only nor the finish-only step was called.
  EXPECT_EQ(h.probe(kMill).calls,
            std::vector<std::string>{"run lib=Orrimax Tools Library.json blacklist=2 material={\"name\":\"Steel\"}"});
  const auto values = h.ui().lastProgressDialog()->values();
  // std::search wants these four values next to each other and in this order, so the bar must drop
  // from 68 to 65 before it goes on to 75. A value reported in between would fail the test.
  const std::vector<int> around = {66, 68, 65, 75};
  EXPECT_NE(std::search(values.begin(), values.end(), around.begin(), around.end()), values.end())
      << testing::PrintToString(values);
  EXPECT_EQ(h.messages(), std::vector<std::string>{run_test::kCompletion});
}

TEST(ThreeD, WhatThe3DRunLeavesUnmachinedClosesTheRunsList) {
  RunHost h({.surfacing = true});
  h.set_up(run_test::workshop_part());
  // Each entry is operation, feature and reason, which the run's list joins as "operation,
  // feature: reason". The knob has to be set before the run, because the fake reads it when it is
  // asked what was left.
  h.probe(kMill).knobs["left_3d"] = json::array(
      {json::array({"Scallop - Scallop Group 2", "faces F83, F84 down to Z -20.50 mm",
                    "no ball end mill fits their 0.64 mm hollow and reaches 20.5 mm below the stock top"})});
  h.run();
  const auto messages = h.messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], run_test::kCompletion);
  // Only the start of the reason is matched, up to "hollow"; the rest of its wording may change
  // without failing here.
  EXPECT_NE(
      messages[1].find("\u2022 Scallop - Scallop Group 2, faces F83, F84 down to Z -20.50 mm: no ball end mill fits "
                       "their 0.64 mm hollow"),
      std::string::npos)
      << messages[1];
}

TEST(ThreeD, NoFull3DRunWhenTheSurveySaysNoOrFails) {
  for (const char* knob : {"needs_3d", "throw"}) {
    SCOPED_TRACE(knob);
    RunHost h({.surfacing = true});
    h.set_up(run_test::workshop_part());
    // The comparison gives each knob the value that prevents 3D milling: needs_3d becomes false,
    // so the survey answers no, and throw becomes true, so the survey fails.
    h.probe(kSurvey3d).knobs[knob] = std::string(knob) == "throw";
    h.run();
    // The fake records the call before it throws, so a failing survey counts once too. A count of
    // 2 would mean that the run had tried the survey again.
    EXPECT_EQ(h.probe(kSurvey3d).count("survey"), 1u);
    EXPECT_TRUE(h.probe(kMill).calls.empty());
    const auto values = h.ui().lastProgressDialog()->values();
    EXPECT_EQ(std::count(values.begin(), values.end(), 68), 0);
    EXPECT_EQ(h.messages(), std::vector<std::string>{run_test::kCompletion});
  }
}

struct Custom3dCase {
  const char* name;
  const char* operations_config;
  const char* overrides;  // null: none
  // The exact lines the 3D fake must record, in order. An empty list means that it must not be
  // called for any strategy.
  std::vector<std::string> calls;
};

// GoogleTest prints a parameter through this operator when a case fails; without it the message
// would show the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const Custom3dCase& c) { return os << c.name; }

class Custom3d : public testing::TestWithParam<Custom3dCase> {};

TEST_P(Custom3d, RunsTheRoughOnlyAndFinishOnlyStepsInsteadOfTheFullRun) {
  const auto& c = GetParam();
  RunHost h({.surfacing = true});
  h.set_up(run_test::workshop_part());
  h.run_custom(c.operations_config, c.overrides);
  // Equality over the whole list also rules out the full run, whose line would start with "run
  // lib=".
  EXPECT_EQ(h.probe(kMill).calls, c.calls);
}

// The custom runs filter with the blacklist of this setup's survey, as the full run does.
constexpr const char* kRough = "run_rough_only - lib=- blacklist=chamfer-b,fillet-a";
// The four empty lists are the blend, scallop, contour and parallel tools, in that order, and
// "lib=-" means no library was given. The tokens come from a std::set, so chamfer-b is printed
// before fillet-a although the fake survey names them the other way round.
constexpr const char* kFinish = "run_finish_only [] [] [] [] lib=- blacklist=chamfer-b,fillet-a";

// In the case with the user's tools, the fake prints entity_tokens only when there are some. The
// blend entry therefore shows F3, while the parallel entry shows just its index and tool. Scallop
// and contour are not in the overrides and arrive as empty lists.
INSTANTIATE_TEST_SUITE_P(
    Steps, Custom3d,
    testing::Values(
        Custom3dCase{"missing keys run both", "{}", nullptr, {kRough, kFinish}},
        Custom3dCase{
            "the user's 3D tools",
            "{}",
            R"({"3d": {"rough_tool": "D6.0mm", "blend_tools": [{"index": 0, "tool": "D4.0mm", "entity_tokens": ["F3"]}],
                                "parallel_tools": [{"index": 1, "tool": "D2.0mm"}]}})",
            {"run_rough_only D6.0mm lib=- blacklist=chamfer-b,fillet-a",
             R"(run_finish_only [{"index":0,"tool":"D4.0mm","entity_tokens":["F3"]}] [] [] [{"index":1,"tool":"D2.0mm"}] lib=- blacklist=chamfer-b,fillet-a)"}},
        Custom3dCase{"tool overrides without a 3D section", "{}", R"({"rough": {}})", {kRough, kFinish}},
        Custom3dCase{"rough only", R"({"3d_finish": false})", nullptr, {kRough}},
        Custom3dCase{"finish only", R"({"3d_rough": false})", nullptr, {kFinish}},
        Custom3dCase{"neither", R"({"3d_rough": false, "3d_finish": false})", nullptr, {}}),
    [](const testing::TestParamInfo<Custom3dCase>& param_info) {
      std::string n = param_info.param.name;
      // GoogleTest accepts only letters, digits and underscores in these names, so "the user's 3D
      // tools" becomes "the_user_s_3D_tools". Case names must still differ after the replacement,
      // as duplicate names are refused.
      for (auto& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(ThreeD, TheCustomRunsUseTheDialogsLibraryAndTheSurveyBlacklistWhateverTheSurveySaid) {
  // The survey's answer decides about the full run only. In a custom run the family keys decide,
  // so both steps are expected even when the survey says no, and they still get its blacklist.
  for (bool needs_3d : {true, false}) {
    RunHost h({.surfacing = true});
    h.set_up(run_test::workshop_part());
    h.probe(kSurvey3d).knobs["needs_3d"] = needs_3d;
    core::RunRequest request;
    // An empty object is not the same as leaving the field unset: it selects custom mode with
    // every key missing, and a missing 3D key counts as chosen.
    request.operations_config = core::json_io::operation_families_from_json(json::object());
    request.tool_library_path = "Orrimax Tools Library.json";
    h.run(request);
    EXPECT_EQ(h.probe(kMill).calls,
              (std::vector<std::string>{
                  "run_rough_only - lib=Orrimax Tools Library.json blacklist=chamfer-b,fillet-a",
                  "run_finish_only [] [] [] [] lib=Orrimax Tools Library.json blacklist=chamfer-b,fillet-a"}))
        << "needs_3d " << needs_3d;
  }
}

TEST(ThreeD, AnInterruptEscapingTheRunStillClosesTheDialog) {
  RunHost h({.surfacing = true});
  h.set_up(run_test::workshop_part());
  h.probe(kMill).knobs["interrupt"] = true;
  // The interrupt has to reach the caller, unlike the survey failure above, which the run absorbs.
  // The dialog must be closed on the way out, and no message may appear, not even the one for
  // completion.
  EXPECT_THROW(h.run(), host::Interrupt);
  const auto dialog = h.ui().lastProgressDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->isShowing());
  EXPECT_TRUE(h.messages().empty());
}

// ---- Special pockets -------------------------------------------------------------------------------------------

struct PocketCase {
  const char* name;
  const char* operations_config;  // null: automatic mode
  const char* overrides;          // null: none
  // How often the survey is asked during the whole run; 0 means that the family was off and the
  // survey was never reached.
  std::size_t surveys;
  std::vector<std::string> builds;
};

std::ostream& operator<<(std::ostream& os, const PocketCase& c) { return os << c.name; }

class SpecialPockets : public testing::TestWithParam<PocketCase> {};

TEST_P(SpecialPockets, AreBuiltAtMostOncePerRun) {
  const auto& c = GetParam();
  RunHost h({.special_pockets = true});
  h.set_up(run_test::workshop_part());
  ASSERT_TRUE(h.core().APOCKET_AVAILABLE);
  core::RunRequest request;
  request.tool_library_path = "Orrimax Tools Library.json";
  // Without this assignment the request stays in automatic mode, which is what a null config in
  // the case stands for.
  if (c.operations_config)
    request.operations_config = core::json_io::operation_families_from_json(json::parse(c.operations_config));
  if (c.overrides) request.preview_tool_overrides = core::json_io::tool_overrides_from_json(json::parse(c.overrides));
  h.run(request);
  EXPECT_EQ(h.probe(kPocketSurvey).count("survey_apockets"), c.surveys);
  EXPECT_EQ(h.probe(kPocketBuilder).calls, c.builds);
  // The flag is required only where a survey is expected. For cases with no survey the condition
  // holds whatever the flag says.
  EXPECT_TRUE(h.core().APOCKET_ALREADY_RAN || c.surveys == 0);
  EXPECT_EQ(h.messages(), std::vector<std::string>{run_test::kCompletion});
}

const char* kPocketTools = R"({"apocket": [{"z_mm": 20.0, "rough": "D6.0mm", "wall": "D4.0mm", "floor": "D6.0mm"}]})";
// The fake writes the tools back in the fixed order z_mm, rough, wall, floor, and 20.0 keeps its
// decimal because it is a double. This text must follow any change to kPocketTools.
const char* kBuiltWithTools =
    R"(run_apocket_operations lib=Orrimax Tools Library.json tools=[{"z_mm":20.0,"rough":"D6.0mm","wall":"D4.0mm","floor":"D6.0mm"}])";

// Missing keys usually count as chosen, but special pockets need an explicit true. The last case
// hands over tools without that key and still expects no survey and no build, so tools alone do
// not switch the family on.
INSTANTIATE_TEST_SUITE_P(
    Calls, SpecialPockets,
    testing::Values(
        // The rough agent's call builds; the run's forced call after it does not build again.
        PocketCase{"automatic", nullptr, nullptr, 1, {"run_apocket_operations lib=Orrimax Tools Library.json tools=-"}},
        PocketCase{"custom with roughing uses the user's tools in the first call",
                   R"({"roughing": true, "pocket": true, "apocket": true})",
                   kPocketTools,
                   1,
                   {kBuiltWithTools}},
        PocketCase{"custom without roughing: the run's own call",
                   R"({"roughing": false, "apocket": true})",
                   kPocketTools,
                   1,
                   {kBuiltWithTools}},
        PocketCase{"custom without the special-pocket key and without pockets", R"({"pocket": false})", nullptr, 0, {}},
        // A family the user left out is not machined, whoever would call its builder.
        PocketCase{"custom with special pockets off builds none",
                   R"({"roughing": true, "pocket": true, "apocket": false})",
                   nullptr,
                   0,
                   {}},
        PocketCase{"custom without the special-pocket key builds none",
                   R"({"roughing": true, "pocket": true})",
                   kPocketTools,
                   0,
                   {}}),
    [](const testing::TestParamInfo<PocketCase>& param_info) {
      std::string n = param_info.param.name;
      for (auto& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(SpecialPocketsNone, WithoutSpecialPocketsTheForcedCallSurveysAgainAndNothingIsBuilt) {
  RunHost h({.special_pockets = true});
  h.set_up(run_test::workshop_part());
  // With no pocket found there is nothing to build, so the forced call cannot stop at an earlier
  // build and surveys a second time. In the automatic case above one pocket is built and the count
  // stays at 1.
  h.probe(kPocketSurvey).knobs["pockets"] = 0;
  h.run();
  EXPECT_EQ(h.probe(kPocketSurvey).count("survey_apockets"), 2u);
  EXPECT_TRUE(h.probe(kPocketBuilder).calls.empty());
}

// ---- The hook itself -------------------------------------------------------------------------------------------

class Hook : public testing::Test {
 protected:
  void SetUp() override {
    h_.set_up(run_test::workshop_part());
    // The context is read from the application, so the part must be set up first; the result is
    // dereferenced unchecked.
    ctx_ = *core::rough::_rough_get_cam_context(host::Application::get());
  }
  // Passes on the hook's answer: true after a build, false when it was skipped or the builder
  // failed.
  bool call(bool force = false, const std::vector<core::ApocketToolChoice>& tools = {}) {
    return core::_run_apocket_agent(h_.core(), ctx_.setup, ctx_.cam_product, ctx_.vectorTransform,
                                    ctx_.modelToWcsTransform, force, tools);
  }
  ApocketClaims& claims() { return *h_.core().load_apocket_claims(); }

  // The outer braces initialise the host, the inner ones its neighbours. Declared before ctx_, the
  // host is destroyed after it, so the context's handles never outlive the host.
  RunHost h_{{.special_pockets = true}};
  core::rough::CamContext ctx_;
};

TEST_F(Hook, RunsOnceUnlessForcedAndBuildsOncePerRun) {
  EXPECT_TRUE(call());
  EXPECT_TRUE(h_.core().APOCKET_ALREADY_RAN);
  // This is a copy, so the comparison at the end of the test is with the state right after the
  // build. One token is expected because the fake survey registers a single floor by default.
  const auto registered = claims().get_all_registered();
  EXPECT_EQ(registered.size(), 1u);
  EXPECT_FALSE(call()) << "a second call without force";
  EXPECT_FALSE(call(true)) << "forced, after a build";
  EXPECT_EQ(h_.probe(kPocketSurvey).count("survey_apockets"), 1u);
  EXPECT_EQ(h_.probe(kPocketBuilder).count("run_apocket_operations"), 1u);
  // The registry keeps the survey the build was made from.
  EXPECT_EQ(claims().get_all_registered(), registered);
}

TEST_F(Hook, IslandClaimedFloorsAreNotOffered) {
  const auto floors =
      core::_pocket_get_floor_faces_for_apocket(ctx_.setup, ctx_.vectorTransform, ctx_.modelToWcsTransform);
  // Two floors are needed so that one is still left to survey after the first has been claimed.
  // With three floors, for example, the survey would have to be handed two.
  ASSERT_GE(floors.size(), 2u);
  h_.core().island_claims().register_island_faces({floors[0]->entityToken()});
  call();
  EXPECT_EQ(h_.probe(kPocketSurvey).calls,
            std::vector<std::string>{"survey_apockets " + std::to_string(floors.size() - 1)});
}

TEST_F(Hook, AFailingBuilderEndsTheHookQuietly) {
  h_.probe(kPocketBuilder).knobs["throw"] = true;
  // The builder's exception must not leave the hook; the caller only sees false. The fake records
  // its call before throwing, so the count of 1 below shows that the second forced call did not
  // try again.
  EXPECT_FALSE(call(true));
  EXPECT_TRUE(h_.core().APOCKET_ALREADY_RAN);
  EXPECT_FALSE(call(true)) << "the failed build still counts as this run's build";
  EXPECT_EQ(h_.probe(kPocketBuilder).count("run_apocket_operations"), 1u);
}

TEST(HookWithoutModules, DoesNothingAndLeavesTheFlag) {
  RunHost h;
  h.set_up(run_test::workshop_part());
  auto ctx = *core::rough::_rough_get_cam_context(host::Application::get());
  auto claims = h.core().load_apocket_claims();
  claims->register_faces({"kept"});
  // Forced, so the false answer cannot come from the check for an earlier run. The fake survey
  // clears the registry when it starts; here the hook must give up before anything is cleared, and
  // the token "kept" shows that.
  EXPECT_FALSE(core::_run_apocket_agent(h.core(), ctx.setup, ctx.cam_product, ctx.vectorTransform,
                                        ctx.modelToWcsTransform, true));
  EXPECT_FALSE(h.core().APOCKET_ALREADY_RAN);
  EXPECT_TRUE(claims->is_registered("kept"));
}

}  // namespace
