// Every hole builder on missing host handles and a library that cannot be opened: each ends with 0 and
// nothing escapes to the caller.
#include <gtest/gtest.h>

#include <functional>

#include "tests/unit/holes/hole_host.h"

using namespace kelvane;

namespace {

using namespace core::holes;
using holes_test::HoleHost;
using support::PartBuilder;

// Gives builders with different parameter lists one signature, so the test can loop over them. The
// lambda passes on the arguments its builder takes and returns the builder's count of operations.
struct Call {
  const char* name;
  std::function<int(HoleHost&, const host::Ptr<host::Setup>&, const host::Ptr<host::Operations>&)> run;
};

// The pre-drill entry drops the folder and the centre entry drops the setup, because those
// builders have no such parameter. The test compares these two names to skip the matching null
// case, so rename them in both places.
const std::vector<Call> kBuilders = {
    {"bore", [](HoleHost& h, const auto& s,
                const auto& f) { return _bore_create_milling_ops(*h.core, h.boreSegments(), s, f, h.created); }},
    {"pre-drill", [](HoleHost& h, const auto& s,
                     const auto&) { return _drill_create_pre_drill_ops(*h.core, h.holes(), s, h.cam(), h.created); }},
    {"centre",
     [](HoleHost& h, const auto&, const auto& f) {
       return _drill_create_center_drill_ops(*h.core, h.holes(), f, "Normal Holes", h.created);
     }},
    {"drilling",
     [](HoleHost& h, const auto& s, const auto& f) {
       return _drill_create_drilling_ops(*h.core, h.holes(), s, h.cam(), f, h.created);
     }},
    {"tap drill", [](HoleHost& h, const auto& s,
                     const auto& f) { return _drill_create_tap_drills(*h.core, h.holes(), s, h.cam(), f, h.created); }},
    {"tapping", [](HoleHost& h, const auto& s,
                   const auto& f) { return _drill_create_tapping_ops(*h.core, h.holes(), s, h.cam(), f, h.created); }},
    {"thread mill",
     [](HoleHost& h, const auto& s, const auto& f) {
       return _drill_create_thread_milling_ops(*h.core, h.holes(), s, h.cam(), f, h.created);
     }},
    {"chamfer", [](HoleHost& h, const auto& s,
                   const auto& f) { return _drill_create_chamfer_ops(*h.core, h.holes(), s, f, h.created); }},
};

// The mix gives each builder something to do: plain holes of 6 and 30 mm beside two at thread
// sizes. A part with less could let a builder return 0 for lack of work.
support::Part everyKind() {
  return PartBuilder()
      .box(120, 40, 20)
      .hole({.x = 15, .y = 20, .diameter = 6})
      .hole({.x = 35, .y = 20, .diameter = 8.526})   // M10
      .hole({.x = 60, .y = 20, .diameter = 12.023})  // M14
      .hole({.x = 95, .y = 20, .diameter = 30})
      .build();
}

// The one tap is 10 mm with pitch 1.5, which suits the M10 hole. M14 has no tap here, so its pitch
// of 2 is left to the 8 mm thread mill, which fits inside the 12.023 mm hole.
std::vector<holes_test::ToolSpec> everyTool() {
  return {{.type = "drill", .dc_mm = 6},
          {.type = "drill", .dc_mm = 8.5},
          {.type = "drill", .dc_mm = 12},
          {.type = "spot drill", .dc_mm = 40},
          {.type = "flat end mill", .dc_mm = 10},
          {.type = "tap right hand", .dc_mm = 10, .pitch_mm = 1.5},
          {.type = "thread mill", .dc_mm = 8, .pitch_mm = 2}};
}

TEST(HoleBuilderFailures, MissingHandlesOrLibraryEndEveryBuilderWithZero) {
  for (const auto& b : kBuilders) {
    SCOPED_TRACE(b.name);
    {
      // A fresh host per block keeps one builder's folders and operations out of the next run.
      HoleHost h;
      h.setUp(everyKind());
      h.useTools(everyTool());
      auto folder = h.folder("F");
      // This run has both handles and the library. It shows that a 0 further down comes from what
      // was taken away, not from a part without work.
      EXPECT_GT(b.run(h, h.setup(), folder), 0) << "the builder has work on this part";
    }
    {
      HoleHost h;
      h.setUp(everyKind());
      h.useTools(everyTool());
      // A null folder would never reach the pre-drill builder, so it would simply do its work and
      // return more than 0.
      const bool needsFolder = std::string(b.name) != "pre-drill";
      if (needsFolder) {
        EXPECT_EQ(b.run(h, h.setup(), nullptr), 0);
      }
      if (std::string(b.name) != "centre") {  // it finds the active setup itself
        EXPECT_EQ(b.run(h, nullptr, h.folder("F")), 0);
      }
      // Replaces the path that useTools set. Setup and folder are valid again in the next call,
      // which leaves the library as the one thing missing.
      h.core->ACTIVE_TOOL_LIB_PATH = "no such library.json";
      EXPECT_EQ(b.run(h, h.setup(), h.folder("F")), 0);
      // The runs in this block share one collection, so a single check at the end covers them all.
      EXPECT_EQ(h.created->count(), 0u);
    }
  }
}

}  // namespace
