// OK of the main dialog hands its choices to machining_core's run, every argument by name.
#include <gtest/gtest.h>

#include "dialog_fixture.h"

using namespace kelvane;

namespace {

using deck_test::DialogDeck;
using deck_test::json;

// Presses OK in the main dialog and checks what arrives at the core's run. CoreDeck puts a
// RecordingCore into the deck before a test opens the dialog. OK makes the deck build a RunRequest
// and pass it to run, which stores a copy in requests and then throws if fail is set. The tests
// read requests for the arguments and the host's message list for what the user would see.
class RecordingCore : public core::MachiningCoreApi {
 public:
  RecordingCore() : core::MachiningCoreApi(host::ModuleInfo{"machining_core", "", ""}) {}
  bool available_3d() const override { return false; }
  bool apocket_available() const override { return false; }
  host::Ptr<host::Module> freeform_mill() const override { return nullptr; }
  std::optional<std::string> active_tool_lib_path() const override { return std::nullopt; }
  host::Ptr<host::URL> _get_tool_library_url() const override { return nullptr; }
  host::Ptr<host::Tool> _find_tool_by_display_name(const std::vector<host::Ptr<host::Tool>>&,
                                                   const std::string&) const override {
    return nullptr;
  }
  void run(const core::RunRequest& request) override {
    // The copy is stored before the throw, so a run that fails still counts as received.
    requests.push_back(request);
    if (fail) throw std::runtime_error("agent blew up");
  }
  core::PreviewData scan_for_preview(const std::optional<std::string>&) override { return {}; }
  void set_progress_hook(core::ProgressHook) override {}
  core::ProgressHook get_progress_hook() const override { return {}; }
  std::vector<core::RunRequest> requests;
  bool fail = false;
};

struct CoreDeck : DialogDeck {
  // The member initializer of core has run before this body, so the deck and the test share one
  // object and the test can read what the deck sent.
  CoreDeck() {
    deck->core_logic = core;
    deck->CORE_AVAILABLE_ = true;
  }
  std::shared_ptr<RecordingCore> core = std::make_shared<RecordingCore>();
};

TEST(MainExecute, OkHandsTheChoicesToTheRun) {
  CoreDeck d;
  d.add_library("Shop/Mills.json");
  d.materials(json{{"AL6061 (Al-Mg-Si)", {{"Milling", {{"Vc", 300}}}}}});
  auto dialog = d.open_main();
  // A preset saved by Manage Materials while the dialog is open counts at once.
  std::static_pointer_cast<deck_test::TableMaterials>(d.deck->materials_db)->table_["AL6061 (Al-Mg-Si)"] =
      json{{"Milling", {{"Vc", 250}}}};
  EXPECT_TRUE(dialog->pressOK());
  EXPECT_TRUE(d.host().ui()->messages().empty());
  // An ASSERT, because the next line indexes the first request and must not run on an empty
  // vector.
  ASSERT_EQ(d.core->requests.size(), 1u);
  const auto& r = d.core->requests[0];
  EXPECT_FALSE(r.context.has_value());
  // The table held 300 when the dialog opened and 250 when OK was pressed. Seeing 250 shows that
  // the material is looked up at OK, not kept from the opening.
  EXPECT_EQ(r.material_data, (json{{"Milling", {{"Vc", 250}}}}));
  EXPECT_EQ(r.material_name, "AL6061 (Al-Mg-Si)");  // for what the run tells of the preset
  EXPECT_EQ(r.tool_library_path, "Shop/Mills.json");
  EXPECT_FALSE(r.operations_config.has_value());
  EXPECT_TRUE(r.diameter_limits.empty());
  EXPECT_FALSE(r.preview_tool_overrides.has_value());
  EXPECT_EQ(r.cutting_mode, "hem");
}

TEST(MainExecute, NoPresetOrNoMaterialStoreStillRunsWithoutMaterialData) {
  CoreDeck d;
  d.materials(json{{"Brass", 1}});
  d.open_main();
  d.deck->materials_db = nullptr;  // the store went away: the name no longer finds a table
  d.host().ui()->activeCommand()->pressOK();
  ASSERT_EQ(d.core->requests.size(), 1u);
  EXPECT_FALSE(d.core->requests[0].material_data.has_value());
}

TEST(MainExecute, AFailureThatLeavesTheRunIsReportedWithItsTrace) {
  CoreDeck d;
  d.core->fail = true;
  auto dialog = d.open_main();
  // The press still succeeds although run throws: the exception ends in a message and does not
  // reach the caller.
  EXPECT_TRUE(dialog->pressOK());
  ASSERT_EQ(d.messages().size(), 1u);
  // rfind with position 0 can match only at the start, so a result of 0 means the message begins
  // with this text.
  EXPECT_EQ(d.messages()[0].rfind("Command Execute Failed:\n", 0), 0u);
  EXPECT_NE(d.messages()[0].find("agent blew up"), std::string::npos);
}

}  // namespace
