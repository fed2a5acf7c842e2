// Drilling feed tiers written as one line and read back, with the editor's messages for texts it refuses.
#include <gtest/gtest.h>

#include "commands/material_editor/material_editor_module.h"
#include "common/strict_number.h"
#include "host/sim/sim_host.h"

using namespace kelvane;

namespace material_editor_test {
namespace {

using json = kelvane::ordered_json;
using material_editor::format_fn_tiers;
using material_editor::parse_fn_tiers;
using material_editor::TierList;

// Pins down both directions between stored feed tiers, a JSON list of diameter and feed pairs, and
// the one line of text the user edits. format_fn_tiers writes the text, and parse_fn_tiers returns
// a reading that holds either the tiers or a message. Most tests walk a table of cases and pass
// nullptr as the user interface; one passes a simulated host to see what is shown. The last test
// joins the two functions.
TEST(FeedTierText, WrittenInStoredOrderWithNumbersAsStored) {
  // A number keeps its stored form, so 2 stays "2" while 2.0 becomes "2.0". Null, 0 and an empty
  // array or object all count as no tiers and give empty text, but a nonzero number, true, a
  // string or a row that is not exactly a pair gives ERROR_FORMATTING.
  const struct {
    json stored;
    std::string text;
  } cases[] = {
      {json::parse("[[2, 0.03], [4, 0.06], [6, 0.09], [10, 0.14]]"), "2:0.03, 4:0.06, 6:0.09, 10:0.14"},
      {json::parse("[[2.0, 0.03], [4.0, 0.06]]"), "2.0:0.03, 4.0:0.06"},
      {json::parse("[[10, 0.14], [2, 0.03]]"), "10:0.14, 2:0.03"},
      {json::parse("[[0.5, 0.01]]"), "0.5:0.01"},
      {json::parse("[[2, 1e-05]]"), "2:1e-05"},
      {json::parse(R"([["2", "0.03"]])"), "2:0.03"},
      {json(), ""},
      {json::array(), ""},
      {json::object(), ""},
      {json(0), ""},
      {json::parse("[[2, 0.03, 1]]"), "ERROR_FORMATTING"},
      {json::parse("[[2, 0.03], 4]"), "ERROR_FORMATTING"},
      {json(3), "ERROR_FORMATTING"},
      {json(true), "ERROR_FORMATTING"},
      {json("2:0.03"), "ERROR_FORMATTING"},
      {json::parse("[[2, null]]"), "ERROR_FORMATTING"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_fn_tiers(c.stored), c.text) << c.stored.dump();
}

// Sorting looks at the diameter alone and keeps typed order among equals: "4:0.06, 2:0.03, 4:0.05"
// leaves 0.06 before 0.05, which a sort on whole pairs would swap. Duplicates are kept, and empty
// text is a valid empty list.
TEST(FeedTierText, ReadBackAscendingByDiameter) {
  const struct {
    std::string text;
    TierList tiers;
  } cases[] = {
      {"2:0.03, 4:0.06, 10:0.14", {{2, 0.03}, {4, 0.06}, {10, 0.14}}},
      {"10:0.14,2:0.03", {{2, 0.03}, {10, 0.14}}},
      {"4:0.06, 2:0.03, 4:0.05", {{2, 0.03}, {4, 0.06}, {4, 0.05}}},
      {" 2 : 0.03 ,4:0.06\t", {{2, 0.03}, {4, 0.06}}},
      {".5:1e-2", {{0.5, 0.01}}},
      {"+4:2.", {{4, 2}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    const auto reading = parse_fn_tiers(c.text, nullptr);
    // Stops here on a refusal, because the tiers are dereferenced below.
    ASSERT_TRUE(reading.tiers) << c.text << ": " << reading.message.value_or("");
    EXPECT_FALSE(reading.message);
    EXPECT_EQ(*reading.tiers, c.tiers) << c.text;
  }
}

TEST(FeedTierText, RefusedTextsNameTheirFault) {
  // Takes the expected wording from parse_decimal itself, so these cases require its error to be
  // passed on unchanged.
  const auto unreadable = [](const char* part) { return kelvane::parse_decimal(part).error; };
  // Commas split the text first, and each segment is judged in full before the next. So "2:0,03"
  // becomes "2:0" and "03", and the zero feed is reported, not the stray "03". Within a segment
  // both numbers are read before their signs are checked: "-2:abc" complains about "abc". Segments
  // are quoted with their spaces, as in ' 4'.
  const struct {
    std::string text;
    std::string detail;
  } cases[] = {
      {" ", "Invalid format in segment: ' '. Must be 'Dia:Feed'."},
      {"2:0.03,", "Invalid format in segment: ''. Must be 'Dia:Feed'."},
      {"2:0.03, 4", "Invalid format in segment: ' 4'. Must be 'Dia:Feed'."},
      {"2:0.03:1", "Invalid format in segment: '2:0.03:1'. Must be 'Dia:Feed'."},
      {"2:0.03;4:0.06", "Invalid format in segment: '2:0.03;4:0.06'. Must be 'Dia:Feed'."},
      {"ERROR_FORMATTING", "Invalid format in segment: 'ERROR_FORMATTING'. Must be 'Dia:Feed'."},
      {"0:0.03", "Values must be positive: Dia=0.0, Feed=0.03."},
      {"2:-0.05", "Values must be positive: Dia=2.0, Feed=-0.05."},
      {"2:0,03", "Values must be positive: Dia=2.0, Feed=0.0."},
      {"2mm:0.03", unreadable("2mm")},
      {"-2:abc", unreadable("abc")},
      {"2:", unreadable("")},
      // Numbers that are no finite decimal never reach a saved preset.
      {"inf:0.03", unreadable("inf")},
      {"2:nan", unreadable("nan")},
      {"1e999:0.03", unreadable("1e999")},
      {"2:1_0", unreadable("1_0")},
  };
  for (const auto& c : cases) {
    const auto reading = parse_fn_tiers(c.text, nullptr);
    EXPECT_FALSE(reading.tiers) << c.text;
    EXPECT_EQ(reading.message,
              "Invalid 'Drilling Feed Tiers' format.\n" + c.detail + "\n\nExample: 2:0.03, 4:0.06, 10:0.14")
        << c.text;
  }
}

TEST(FeedTierText, TheMessageIsShownOnlyWhenThereIsAUserInterface) {
  sim::SimHost host;
  const auto reading = parse_fn_tiers("0:0.03", host.ui());
  // Must hold before the first message is indexed.
  ASSERT_EQ(host.ui()->messages().size(), 1u);
  EXPECT_EQ(host.ui()->messages()[0].text, reading.message);
  EXPECT_EQ(host.ui()->messages()[0].title, "");
  EXPECT_TRUE(parse_fn_tiers("2:0.03", host.ui()).tiers);
  // Still one: the successful reading just above added no message.
  EXPECT_EQ(host.ui()->messages().size(), 1u);
}

TEST(FeedTierText, WrittenTiersReadBackToTheSameValues) {
  // The diameters are out of order and one feed has 13 decimals, so the exact comparison below
  // fails if writing rounds a value or reading skips the sort.
  const json stored = json::parse("[[2, 0.03], [12.5, 0.1234567890123], [0.3, 1e-05]]");
  const auto reading = parse_fn_tiers(format_fn_tiers(stored), nullptr);
  ASSERT_TRUE(reading.tiers);
  EXPECT_EQ(*reading.tiers, (TierList{{0.3, 1e-05}, {2, 0.03}, {12.5, 0.1234567890123}}));
}

}  // namespace
}  // namespace material_editor_test
