// The run through the add-in as built: machining_core loaded from the add-in folder, programming the committed
// sample plate and NIST CTC-02 with the sample library. Nothing escapes, the run completes, and the host accepts
// and generates every operation.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <tuple>

#include <gp_Trsf.hxx>
#include <gp_Vec.hxx>

#include "core/machining_core.h"
#include "driver_run.h"
#include "host/sim/brep/brep_document.h"
#include "host/sim/cam/cam_product.h"
#include "host/sim/cam/cam_tools.h"
#include "host/sim/cam/cam_tree.h"
#include "host/sim/sim_host.h"
#include "tests/support/setup_host.h"
#include "tests/support/testdata.h"

using namespace kelvane;

namespace {

const std::string kSamplePlate = kelvane_test::sample_part("sample_plate.step");
const std::string kSampleMould = kelvane_test::sample_part("sample_mould.step");

// Runs the automatic job on the models with the sample library, lets the host generate every toolpath and
// checks that the run completed (listing at most what the library cannot make) and every toolpath is valid;
// `tree`, when given, receives the CAM tree it left.
void programAndCheck(const host::Ptr<sim::SimDocument>& doc, const host::Entities& models,
                     nlohmann::ordered_json* tree = nullptr) {
  support::SetupHost rig(doc, models);
  auto& host = rig.host();
  const auto& setup = rig.setup();

  auto core = host::loader().loadAs<core::MachiningCoreApi>("machining_core");
  core::RunRequest request;
  request.tool_library_path = "Orrimax Tools Library.json";
  ASSERT_NO_THROW(core->run(request));

  // The completion, and after it at most the list of what no tool of the library can make.
  std::vector<std::string> texts;
  for (const auto& m : host.ui()->messages()) texts.push_back(m.title + ": " + m.text);
  if (texts.size() == 2 && texts[1].rfind("KELVANE: \u26a0\ufe0f Left unmachined (", 0) == 0) texts.pop_back();
  EXPECT_EQ(texts, std::vector<std::string>{
                       "Done: \u2705 Kelvane Completed!\n\n\u26a0\ufe0f Please review your Toolpaths before use."});
  EXPECT_FALSE(host.ui()->lastProgressDialog()->isShowing());

  auto all = setup->allOperations();
  ASSERT_GT(all->count(), 0u);
  // The run started every generation; let the host complete them.
  auto pending = [&] {
    for (size_t i = 0; i < all->count(); ++i)
      if (auto op = host::cast<host::Operation>(all->item(i)); op && op->isGenerating()) return true;
    return false;
  };
  for (int i = 0; i < 100000 && pending(); ++i) host::doEvents();
  for (size_t i = 0; i < all->count(); ++i) {
    auto op = host::cast<host::Operation>(all->item(i));
    ASSERT_NE(op, nullptr);
    EXPECT_TRUE(op->hasToolpath()) << op->name();
    EXPECT_TRUE(op->isToolpathValid()) << op->name() << ": " << op->generationMessage();
  }
  if (tree) *tree = sim::camTree(*rig.cam());
  host.loader().unloadAll();
}

void programAndCheck(const std::string& path) {
  const auto doc = sim::openStepDocument(path);
  programAndCheck(doc, support::root_bodies(doc));
}

TEST(RunThroughTheAddin, ProgramsTheSamplePlate) { programAndCheck(kSamplePlate); }

TEST(RunThroughTheAddin, ProgramsTheSampleMould) { programAndCheck(kSampleMould); }

TEST(RunThroughTheAddin, ProgramsCtc02) {
  const auto path = kelvane_test::ctc02();
  ASSERT_TRUE(std::filesystem::exists(path)) << path << " is missing";
  programAndCheck(path);
}

// What one operation machines of one placement: its family (its name without the number a run gives each
// group), its tool and the faces of that placement each selection parameter names, by the face's index in its
// body. Keyed by placement: the token's occurrence ("O2" of "O2|B1.F9") or body ("B1" of "B1.F9").
using Machined = std::tuple<std::string, std::string, std::set<std::string>>;

std::map<std::string, std::vector<Machined>> machinedByPlacement(const nlohmann::ordered_json& tree) {
  std::map<std::string, std::vector<Machined>> out;
  std::function<void(const nlohmann::ordered_json&)> walk = [&](const nlohmann::ordered_json& items) {
    for (const auto& item : items) {
      if (item.contains("folder")) {
        walk(item["items"]);
        continue;
      }
      static const std::regex kNumbered(R"(( #| Group | Edge )\d+$)");
      const std::string family = std::regex_replace(item["operation"].get<std::string>(), kNumbered, "");
      const std::string tool = item["tool"].is_object() ? item["tool"].value("description", "") : "";
      std::map<std::string, std::set<std::string>> faces;
      for (const auto& [param, selections] : item["selections"].items())
        for (const auto& selection : selections)
          for (const auto& token : selection["entities"]) {
            const std::string text = token.get<std::string>();
            const auto dot = text.rfind('.');
            if (dot == std::string::npos) continue;  // a whole body: the setup's model, not a feature
            const auto bar = text.find('|');
            faces[text.substr(0, std::min(bar, dot))].insert(param + " " + text.substr(dot + 1));
          }
      for (auto& [placement, selected] : faces) out[placement].emplace_back(family, tool, std::move(selected));
    }
  };
  for (const auto& setup : tree["setups"]) walk(setup["items"]);
  for (auto& [placement, machined] : out) std::sort(machined.begin(), machined.end());
  return out;
}

// A part placed twice is programmed as the part alone, twice: for each placement the same families with the
// same tools select that placement's faces as the part's own program selects its faces (an operation may hold
// both placements' features), and every toolpath is valid. The mould's special pockets lie at one floor height
// and merge across the placements into one record each.
TEST(RunThroughTheAddin, ProgramsEveryPlacementOfAPartPlacedTwice) {
  for (const auto& part : {kSamplePlate, kSampleMould}) {
    SCOPED_TRACE(part);
    const auto single = sim::openStepDocument(part);
    nlohmann::ordered_json alone;
    programAndCheck(single, support::root_bodies(single), &alone);
    const auto program = machinedByPlacement(alone);
    ASSERT_EQ(program.size(), 1u);

    const auto body = support::root_bodies(single).front();
    const auto box = host::cast<host::BRepBody>(body)->boundingBox();
    gp_Trsf beside;
    beside.SetTranslation(gp_Vec(1.25 * (box->maxPoint().x - box->minPoint().x), 0.5, 0));
    const auto layout = support::place(sim::SimDesign::shapeOf(body), {gp_Trsf(), beside});
    nlohmann::ordered_json twice;
    programAndCheck(layout.document, layout.occurrences, &twice);
    const auto placed = machinedByPlacement(twice);
    ASSERT_EQ(placed.size(), 2u);
    for (const auto& [placement, machined] : placed) {
      SCOPED_TRACE(placement);
      EXPECT_EQ(machined, program.begin()->second);
    }
  }
}

// The machine settings are read once at the start of a run and handed to every builder, not once per
// operation: the file is opened exactly once by a run that also builds special pockets (the plate) or mills 3D
// surfaces (the mould).
TEST(RunThroughTheAddin, ReadsTheMachineSettingsOncePerRun) {
  for (const auto& part : {kSamplePlate, kSampleMould}) {
    SCOPED_TRACE(part);
    const auto doc = sim::openStepDocument(part);
    support::SetupHost rig(doc, support::root_bodies(doc));
    auto& host = rig.host();
    const auto& setup = rig.setup();
    rig.settings(R"({"clearance_height_mm": 40.0, "retract_height_mm": 8.0})");
    const auto file = std::filesystem::path(host.appData()) / "KELVANE" / "machine_settings.json";
    auto core = host::loader().loadAs<core::MachiningCoreApi>("machining_core");

    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, file.c_str(), IN_OPEN), 0);
    core::RunRequest request;
    request.tool_library_path = "Orrimax Tools Library.json";
    ASSERT_NO_THROW(core->run(request));
    int opens = 0;
    alignas(inotify_event) char buf[4096];
    for (ssize_t n; (n = read(watch, buf, sizeof buf)) > 0;)
      for (char* p = buf; p < buf + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len) ++opens;
    close(watch);
    EXPECT_EQ(opens, 1);
    // Every operation that takes heights took the file's.
    auto all = setup->allOperations();
    size_t with_heights = 0;
    for (size_t i = 0; i < all->count(); ++i) {
      auto op = host::cast<host::Operation>(all->item(i));
      ASSERT_NE(op, nullptr);
      auto mode = op->parameters()->itemByName("clearanceHeight_mode");
      auto clearance = op->parameters()->itemByName("clearanceHeight_offset");
      if (!mode || !clearance || mode->expression() != "'from stock top'") continue;
      ++with_heights;
      EXPECT_EQ(clearance->expression(), "40.0 mm") << op->name();
    }
    EXPECT_GT(with_heights, 0u);
    host.loader().unloadAll();
  }
}

}  // namespace
