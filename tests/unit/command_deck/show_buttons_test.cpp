// The show buttons: a row's group from the last scan becomes the highlight the host shows, and a failure is
// reported in one message box.
#include "preview_fixture.h"

using namespace kelvane;

namespace {

using deck_test::Names;
using deck_test::ScanDeck;

// A scan whose groups name real faces and edges of the part: face i is token(i).
struct ShowDeck : ScanDeck {
  // The base constructor has already built the part, so token(i) can be read here, and has put the
  // sample into next. The groups replaced below point at real faces; those left alone keep tokens
  // that match nothing in the part.
  ShowDeck() {
    auto& p = core->next;
    // Two closed pockets take rows 0 and 1, so the open pockets start at row 2.
    p.pocket_groups = {deck_test::pocket(-5, true, "D6.0mm", "D6.0mm", "D3.0mm", {token(0)}),
                       deck_test::pocket(-5, true, "D6.0mm", "D6.0mm", "D3.0mm", {token(1), token(2)})};
    p.open_pocket_groups = {deck_test::pocket(-5, false, "", "D6.0mm", "D3.0mm", {token(3)}),
                            deck_test::pocket(-5, false, "", "D6.0mm", "D3.0mm", {token(4), "gone"})};
    // Names an edge where the other groups name faces, which makes the lookup and the highlight
    // handle both kinds.
    p.through_groups = {core::ThroughGroup{"D6.0mm", "D6.0mm", {face(0)->edges().at(0)->entityToken()}, 1}};
    p.apocket_groups = std::vector<core::ApocketGroup>{{-4.0, "D6.0mm", "D3.0mm", "D6.0mm", {token(5)}, false}};
    // The second floor has an empty token, so its row exists but its button finds nothing to
    // highlight.
    p.rough->island_floors = {{-5.0, token(1)}, {-5.0, ""}};
    p.rough->open_pockets = {{-5.0, 0.0, token(2), "D6.0mm"}};
    p.finish->floor.z_groups = {{-5.0, token(3)}};
    // The second token list decides the highlight. Group 0 shows faces 4 and 5; group 1 shows
    // nothing although its first list names face 4.
    p.finish->island_groups = {{5.0, 8.0, {token(4)}, {token(4), token(5)}, ""}, {5.0, 8.0, {token(4)}, {}, ""}};
    (*p.over_island_groups) = {
        {-5.0, 1, {token(6)}, 0, ""}, {-2.0, 1, {token(0)}, 0, ""}, {-1.0, 1, {token(7)}, 0, ""}};
    p.surface_3d->blend_groups = {deck_test::group_3d(2, "D6.0", {token(1), token(2)})};
    p.surface_3d->all_3d_tokens = {token(1), token(2), token(3)};
    // Must come last, because the deck keeps the preview as it was when scanned and the show
    // buttons read that copy.
    custom_scan();
  }
};

struct ShowCase {
  const char* button;
  std::vector<int> faces;  // indices of the faces highlighted; -1 stands for the through group's edge
};
void PrintTo(const ShowCase& c, std::ostream* os) { *os << c.button; }

class ShowButton : public testing::TestWithParam<ShowCase> {};

TEST_P(ShowButton, HighlightsTheRowsGroup) {
  ShowDeck d;
  d.press(GetParam().button);
  Names expected;
  for (int i : GetParam().faces)
    expected.push_back(i < 0 ? d.face(0)->edges().at(0)->entityToken() : d.token(static_cast<size_t>(i)));
  // Compares whole vectors, so the order of the highlighted entities counts as well as which ones
  // they are.
  EXPECT_EQ(d.highlighted_tokens(), expected);
  EXPECT_TRUE(d.messages().empty());
  // The button is released again after the press.
  EXPECT_FALSE(host::as<host::BoolValueCommandInput>(d.input(GetParam().button))->value());
}

// An empty face list means the press is accepted without a message. The scallop group still has
// the sample's s2, which names no face, and pocket_show_9 lies past the four pocket groups.
INSTANTIATE_TEST_SUITE_P(Families, ShowButton,
                         testing::Values(ShowCase{"pocket_show_1", {1, 2}},
                                         ShowCase{"pocket_show_2", {3}},  // first open group
                                         ShowCase{"pocket_show_3", {4}},  // "gone" names nothing
                                         ShowCase{"through_show_0", {-1}}, ShowCase{"apocket_show_0", {5}},
                                         ShowCase{"rough_island_show_0", {1}}, ShowCase{"rough_island_show_1", {}},
                                         ShowCase{"rough_open_show_0", {2}}, ShowCase{"finish_floor_show_0", {3}},
                                         ShowCase{"finish_island_show_0", {4, 5}}, ShowCase{"finish_island_show_1", {}},
                                         ShowCase{"rough_over_show_2", {7}}, ShowCase{"finish_over_show_2", {7}},
                                         ShowCase{"3d_rough_show", {1, 2, 3}}, ShowCase{"3d_blend_show_0", {1, 2}},
                                         ShowCase{"3d_scallop_show_0", {}}, ShowCase{"pocket_show_9", {}}));

TEST(ShowButtons, APressThatFindsNothingKeepsTheLastHighlight) {
  ShowDeck d;
  // Sets the highlight that the next two presses must leave alone: one has no group and the other
  // a group with an empty token.
  d.press("pocket_show_0");
  d.press("pocket_show_9");
  d.press("rough_island_show_1");
  EXPECT_EQ(d.highlighted_tokens(), Names{d.token(0)});
}

TEST(ShowButtons, AReleasedButtonDoesNothing) {
  ShowDeck d;
  // Reports a change while the button's value is still false, unlike press, so the handler must
  // check the value before it highlights.
  sim::simulate_user_change(d.input("pocket_show_0"));
  EXPECT_TRUE(d.highlighted_tokens().empty());
}

struct ShowFailure {
  const char* button;
  const char* message_start;
};
void PrintTo(const ShowFailure& c, std::ostream* os) { *os << c.button; }

class ShowButtonFailure : public testing::TestWithParam<ShowFailure> {};

// A lookup that fails (the design is gone) is reported once, with the family's message, and nothing is shown.
TEST_P(ShowButtonFailure, ShowsItsMessageBox) {
  ShowDeck d;
  // Makes a highlight while lookups still work, so the last check can tell that a failed press
  // neither clears nor replaces it.
  d.press("pocket_show_0");
  d.part().design->failLookups(true);
  d.press(GetParam().button);
  const auto messages = d.messages();
  ASSERT_EQ(messages.size(), 1u);
  // Only the start of the message is compared; the error text after it is left open.
  EXPECT_EQ(messages[0].rfind(GetParam().message_start, 0), 0u) << messages[0];
  EXPECT_EQ(d.highlighted_tokens(), Names{d.token(0)});
}

// The wording differs between families, including whether a line break or a space follows the
// colon, so each expected start is written out in full.
INSTANTIATE_TEST_SUITE_P(Messages, ShowButtonFailure,
                         testing::Values(ShowFailure{"pocket_show_1", "findEntityByToken error:\n"},
                                         ShowFailure{"through_show_0", "Through findEntity error: "},
                                         ShowFailure{"apocket_show_0", "A.Pocket findEntityByToken error:\n"},
                                         ShowFailure{"finish_island_show_0", "Finish Island Show error: "},
                                         ShowFailure{"rough_over_show_0", "Rough Over Island Show error: "},
                                         ShowFailure{"3d_rough_show", "3D Rough Show error: "}));

TEST(ShowButtons, WithoutAScanThePressIsReported) {
  ScanDeck d;
  // Custom mode is chosen but nothing is scanned, so the deck holds no preview. That counts as a
  // failure and is reported, unlike a row without a group, which stays silent.
  d.mode(1);
  d.press("rough_island_show_0");
  EXPECT_EQ(d.messages().size(), 1u);
  EXPECT_EQ(d.messages()[0].rfind("Rough Island Show error: ", 0), 0u);
}

}  // namespace
