#include "core/shared/tool_library.h"

#include <gtest/gtest.h>

#include "tests/unit/core_frame/fake_cam.h"

using namespace kelvane;

namespace {

TEST(ToolDisplayName, OneDecimalOfTheDiameterInMillimetres) {
  struct Case {
    double diameter_cm;
    const char* name;
  };
  // Ties go to the even digit on the exact binary value: 6.25 is a tie, 6.35 lies just below 6.35.
  const Case cases[] = {{0.6, "D6.0mm"},   {1.25, "D12.5mm"},  {0.625, "D6.2mm"},
                        {0.635, "D6.3mm"}, {0.3175, "D3.2mm"}, {2.0, "D20.0mm"}};
  for (const auto& c : cases) EXPECT_EQ(core::tool_display_name(fake::tool(c.diameter_cm)), c.name);
  EXPECT_EQ(core::tool_display_name(fake::tool(std::nullopt)), std::nullopt);
}

TEST(ToolDisplayName, ADiameterThatHoldsNoNumberIsAFailure) {
  auto tool = std::make_shared<fake::Tool>();
  tool->params().add("tool_diameter", std::make_shared<fake::TextValue>("6 mm"));
  EXPECT_THROW(core::tool_display_name(tool), host::HostError);
}

TEST(FindToolByDisplayName, FirstExactMatchInListOrder) {
  auto no_diameter = fake::tool(std::nullopt);
  auto d6_first = fake::tool(0.6);
  auto d6_second = fake::tool(0.6);
  auto d10 = fake::tool(1.0);
  const std::vector<host::Ptr<host::Tool>> tools{no_diameter, d6_first, d10, d6_second};
  struct Case {
    const char* name;
    host::Ptr<host::Tool> found;
  };
  const Case cases[] = {
      {"D6.0mm", d6_first}, {"D10.0mm", d10}, {"D6.0", nullptr},   {"D6mm", nullptr},
      {"N/A", nullptr},     {"", nullptr},    {"d6.0mm", nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(core::_find_tool_by_display_name(tools, c.name), c.found) << c.name;
  EXPECT_EQ(core::_find_tool_by_display_name({}, "D6.0mm"), nullptr);
}

// A tool whose diameter holds no number is passed over: the lookup goes on to the tools after it.
TEST(FindToolByDisplayName, AnUnreadableToolIsPassedOver) {
  auto unreadable = std::make_shared<fake::Tool>();
  unreadable->params().add("tool_diameter", std::make_shared<fake::TextValue>("6 mm"));
  auto d6 = fake::tool(0.6);
  EXPECT_EQ(core::_find_tool_by_display_name({unreadable, d6}, "D6.0mm"), d6);
  EXPECT_EQ(core::_find_tool_by_display_name({unreadable}, "D6.0mm"), nullptr);
}

}  // namespace
