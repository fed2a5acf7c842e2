// The shared helpers against the simulated host: its active document and setups, its tool libraries and its
// checks of every expression written, with the built-in material presets and the default machine settings.
#include <gtest/gtest.h>

#include "core/core_module.h"
#include "core/shared/feeds_speeds.h"
#include "core/shared/setup_context.h"
#include "core/shared/tool_library.h"
#include "host/sim/cam/cam_product.h"
#include "host/sim/cam/cam_tools.h"
#include "host/sim/sim_host.h"
#include "store/cutting_data.h"
#include "tests/support/part_builder.h"
#include "tests/support/setup_host.h"

using namespace kelvane;

namespace {

// A setup is active by default, so a test that needs an idle one has to pass false for activate.
sim::SetupOptions setupNamed(const std::string& name, bool flipped = false, bool activate = true) {
  sim::SetupOptions options;
  options.name = name;
  options.flipped = flipped;
  options.activate = activate;
  return options;
}

// The shared setup host with the part active and its CAM product made, but no setup yet: each test adds its own.
class InHost : public ::testing::Test, public support::SetupHost {
 protected:
  InHost() : SetupHost(support::HostOptions{}) {}
  // The part is made active before its CAM product is fetched, and the core is built last with the
  // simulated host's own add-in folder, from which it loads its neighbour modules.
  void SetUp() override {
    make_active(support::PartBuilder().box(100, 80, 30).build());
    cam_ = sim::camOf(part_.document);
    mc_ = std::make_unique<core::MachiningCore>(host::ModuleInfo{"machining_core", "", host_->addinDir()});
  }
  // Releases the core while the host it was built against still exists.
  void TearDown() override { mc_.reset(); }

  host::Ptr<host::ToolLibrary> library() { return core::open_tool_library(mc_->_get_tool_library_url()); }
  // Selects tools through the library's query on tool_type, so the type has to be spelled as the
  // library stores it, such as "flat end mill". The result is empty when nothing matches, so
  // callers check before taking front().
  std::vector<host::Ptr<host::Tool>> toolsOfType(const std::string& type) {
    auto query = library()->createQuery();
    query->criteria()->add("tool_type", host::ValueInput::createByString(type));
    std::vector<host::Ptr<host::Tool>> tools;
    for (const auto& r : query->execute()) tools.push_back(r->tool());
    return tools;
  }

  std::unique_ptr<core::MachiningCore> mc_;
};

// Both setups are added as active and the context follows the latest activation: second after it
// is added, then first once first->activate() is called. The second setup is flipped, which is why
// its Z axis points down as (0, 0, -1).
TEST_F(InHost, TheFirstActiveSetupGivesTheHoleContext) {
  EXPECT_FALSE(core::_get_cam_context()) << "no setup yet";
  auto first = sim::addSetup(cam_, {part_.body}, setupNamed("Top"));
  auto second = sim::addSetup(cam_, {part_.body}, setupNamed("Bottom", true));
  auto context = core::_get_cam_context();
  ASSERT_TRUE(context);
  EXPECT_EQ(context->setup, second);
  EXPECT_EQ(context->cam_product, cam_);
  EXPECT_TRUE(context->setup_z_axis.isEqualTo({0, 0, -1}));
  // The setup's own origin is (0, 0, 0) in setup coordinates.
  host::Point3D origin;
  // The origin is read in model coordinates and then moved by the context's transform. Landing on
  // zero shows that the transform goes from model to setup and not the other way; the 1e-9 allows
  // for rounding.
  host::Vector3D x, y, z;
  second->workCoordinateSystem().getAsCoordinateSystem(origin, x, y, z);
  origin.transformBy(context->modelToWcsTransform);
  EXPECT_TRUE(origin.isEqualTo({0, 0, 0}, 1e-9));
  first->activate();
  EXPECT_EQ(core::_get_cam_context()->setup, first);
}

// Covers two separate reasons for an empty context: a CAM product whose only setup was never
// activated, and then an active document for which no CAM product was made.
TEST_F(InHost, NoContextWithoutAnActiveSetupOrACamProduct) {
  sim::addSetup(cam_, {part_.body}, setupNamed("Idle", false, false));
  EXPECT_FALSE(core::_get_cam_context());
  auto bare = support::PartBuilder().box(10, 10, 10).build();
  bare.activate(host_->app());
  EXPECT_FALSE(core::_get_cam_context());
}

TEST_F(InHost, LibrariesOpenByTheActivePathOrTheDefault) {
  EXPECT_NE(library(), nullptr);
  mc_->ACTIVE_TOOL_LIB_PATH = "Milling Tools (Metric).json";
  EXPECT_NE(library(), nullptr);
  // A name that is not there and a path that climbs out with ".." both give a null library rather
  // than an exception. flat_end_mills() has to accept that null and return an empty list, since
  // its callers pass the result straight on.
  for (const char* missing : {"No Such Library.json", "../Orrimax Tools Library.json"}) {
    mc_->ACTIVE_TOOL_LIB_PATH = missing;
    EXPECT_EQ(library(), nullptr) << missing;
    EXPECT_TRUE(core::flat_end_mills(library()).empty()) << missing;
  }
}

TEST_F(InHost, FlatEndMillsOfTheLibraryFoundAgainByName) {
  const auto mills = core::flat_end_mills(library());
  ASSERT_FALSE(mills.empty());
  for (const auto& tool : mills) {
    auto type = tool->parameters()->itemByName("tool_type");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(host::cast<host::StringParameterValue>(type->value())->value(), "flat end mill");
  }
  // Uses the last mill, so the lookup has to search through the list and cannot pass by returning
  // its first entry, unless there is only one.
  const auto name = core::tool_display_name(mills.back());
  ASSERT_TRUE(name);
  auto found = core::_find_tool_by_display_name(mills, *name);
  ASSERT_NE(found, nullptr);
  // Compares names and not pointers, because two mills of a library could share a display name and
  // the lookup may then return the other one.
  EXPECT_EQ(core::tool_display_name(found), name);
  // Other modules reach the same lookup through the module's interface.
  const core::MachiningCoreApi& api = *mc_;
  EXPECT_EQ(api._find_tool_by_display_name(mills, *name), found);
}

// Runs each built-in material against milling, drilling and tapping with a real library tool. The
// fake parameters accept any text, whereas this host checks each expression, so wrong units or
// formatting show up here.
TEST_F(InHost, EveryBuiltInPresetWritesExpressionsTheHostAccepts) {
  auto setup = sim::addSetup(cam_, {part_.body});
  auto materials = host::loader().loadAs<CuttingData>("cutting_data")->DEFAULT_MATERIAL_DB();
  // Takes the settings from the machine profile, so the limits and heights are those a run would
  // have with nothing changed by the user.
  mc_->ACTIVE_SETTINGS = mc_->load_machine_profile()->get_current_settings();
  struct Kind {
    const char* strategy;
    const char* tool_type;
    const char* operation_type;
    std::vector<const char*> written;
  };
  const Kind kinds[] = {
      {"adaptive2d", "flat end mill", "Milling", {"tool_spindleSpeed", "tool_feedCutting", "tool_feedPlunge"}},
      {"drill", "drill", "Drilling", {"tool_spindleSpeed", "tool_useFeedPerRevolution", "tool_feedPerRevolution"}},
      {"drill", "tap right hand", "Tapping", {"tool_spindleSpeed"}},
  };
  for (const auto& kind : kinds) {
    const auto tools = toolsOfType(kind.tool_type);
    // Guards the tools.front() calls below, which are undefined on an empty vector.
    ASSERT_FALSE(tools.empty()) << kind.tool_type;
    for (const auto& [name, preset] : materials.items()) {
      SCOPED_TRACE(name + " " + kind.operation_type);
      mc_->ACTIVE_MATERIAL_DATA = preset;
      // A new input for each preset, so the texts stored in before are the strategy's starting
      // expressions and not those written for the preceding material.
      auto input = setup->operations()->createInput(kind.strategy);
      input->setTool(tools.front());
      std::map<std::string, std::string> before;
      // The starting texts are kept because the host's parameters, unlike the fakes, have no
      // record of having been written. A write is recognised only by a changed text.
      for (const auto* p : kind.written) before[p] = input->parameters()->itemByName(p)->expression();
      core::_apply_feeds_and_speeds(*mc_, input, tools.front(), kind.operation_type);
      // A refused expression would end the helper and leave the later parameters as they were.
      for (const auto* p : kind.written) EXPECT_NE(input->parameters()->itemByName(p)->expression(), before[p]) << p;
      core::_apply_heights(*mc_, input->parameters());
      EXPECT_EQ(input->parameters()->itemByName("clearanceHeight_offset")->expression(), "50.0 mm");
      EXPECT_EQ(input->parameters()->itemByName("retractHeight_offset")->expression(), "10.0 mm");
    }
  }
}

}  // namespace
