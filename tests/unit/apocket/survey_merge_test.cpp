// Merging the records of floors at one height, on faces of a built part.
#include <gtest/gtest.h>

#include "special_pockets/apocket_survey/survey_module.h"
#include "tests/unit/apocket/apocket_fixture.h"

using namespace kelvane;

namespace apocket_test {
namespace {

using apocket::ApocketSurveyModule;

class Merge : public testing::Test {
 protected:
  Merge() : part_(support::PartBuilder().box(10, 10, 10).build()), faces_(part_.body->faces()) {}

  ApocketRecordPtr record(int floor, double z, Faces walls, Faces cr, bool open,
                          std::optional<double> top = std::nullopt) {
    auto r = std::make_shared<ApocketRecord>();
    r->floor_face = faces_[floor];
    r->floor_z = z;
    r->pocket_top_z = top;
    r->cr_top_z = top;
    r->all_faces = {faces_[floor]};
    r->all_faces.insert(r->all_faces.end(), walls.begin(), walls.end());
    r->all_faces.insert(r->all_faces.end(), cr.begin(), cr.end());
    r->walls = walls;
    r->cr_faces = cr;
    r->is_open = open;
    return r;
  }
  FacePtr f(int i) const { return faces_[i]; }

  support::Part part_;
  Faces faces_;
};

TEST_F(Merge, KeepsTheFirstFloorTheLowestHeightAndEachFaceOnce) {
  auto a = record(0, 2.03, {f(2)}, {f(3), f(4)}, false, 3.0);
  auto b = record(1, 2.00, {f(2), f(5)}, {f(4)}, true, 3.5);
  auto merged = ApocketSurveyModule::_merge_apockets({a, b});
  EXPECT_EQ(merged->floor_face, f(0));
  EXPECT_DOUBLE_EQ(*merged->floor_z, 2.00);
  EXPECT_DOUBLE_EQ(*merged->pocket_top_z, 3.5);
  EXPECT_DOUBLE_EQ(*merged->cr_top_z, 3.5);
  EXPECT_EQ(merged->all_faces, (Faces{f(0), f(2), f(3), f(4), f(1), f(5)}));
  EXPECT_EQ(merged->walls, (Faces{f(2), f(5)}));
  EXPECT_EQ(merged->cr_faces, (Faces{f(3), f(4)}));
  EXPECT_EQ(*merged->floor_faces, (Faces{f(0), f(1)}));
  EXPECT_TRUE(merged->is_open);
  // The records merged are left as they were.
  EXPECT_EQ(a->all_faces.size(), 4u);
  EXPECT_FALSE(a->floor_faces.has_value());
}

TEST_F(Merge, AMissingTopCountsAsTheRecordsOwnFloorAndOpenOnlyWhenOneIs) {
  auto low = record(0, 1.0, {}, {f(3)}, false, 1.2);
  auto high = record(1, 1.04, {}, {f(3)}, false);  // no tops: its floor, 1.04, stands in
  auto merged = ApocketSurveyModule::_merge_apockets({low, high});
  EXPECT_DOUBLE_EQ(*merged->pocket_top_z, 1.2);
  EXPECT_DOUBLE_EQ(*merged->cr_top_z, 1.2);
  EXPECT_FALSE(merged->is_open);
  auto lower = record(0, 1.0, {}, {f(3)}, false, 1.01);
  EXPECT_DOUBLE_EQ(*ApocketSurveyModule::_merge_apockets({lower, high})->pocket_top_z, 1.04);
}

TEST_F(Merge, TheSameFloorTwiceIsListedTwiceAsFloorButOnceAsFace) {
  auto a = record(0, 1.0, {}, {f(3)}, false, 1.2);
  auto merged = ApocketSurveyModule::_merge_apockets({a, a});
  EXPECT_EQ(merged->floor_faces->size(), 2u);
  EXPECT_EQ(merged->all_faces, (Faces{f(0), f(3)}));
}

TEST_F(Merge, ARecordWithoutFloorHeightFails) {
  auto a = record(0, 1.0, {}, {f(3)}, false);
  auto b = record(1, 1.0, {}, {f(3)}, false);
  b->floor_z.reset();
  EXPECT_THROW(ApocketSurveyModule::_merge_apockets({a, b}), std::exception);
}

}  // namespace
}  // namespace apocket_test
