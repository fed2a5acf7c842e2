/*
 * Checks the claims that the 3D finishing strategies share, where an element is either a face
 * handle or a token string. The register calls of blend, scallop, contour and parallel feed one
 * common set of keys, and the filters of the later strategies remove whatever is already in it.
 * Most tests use bare strings as keys; the last one builds a real box to show that a face and its
 * token meet in the same key.
 */
#include "surface3d/finish3d_claims.h"

#include "host/api/brep.h"
#include "tests/support/part_builder.h"
#include "tests/unit/claims/addin_modules.h"

using namespace kelvane;

namespace {

using Elements = std::vector<FaceOrToken>;

// Turns a mixed list into strings so it can be compared in one step. Every face handle, null
// included, becomes the same marker, so tests that care which face survived compare the handles
// instead.
std::vector<std::string> texts(const Elements& elements) {
  std::vector<std::string> out;
  for (const auto& e : elements)
    out.push_back(std::holds_alternative<std::string>(e) ? std::get<std::string>(e) : "<face>");
  return out;
}

class Finish3dClaimsTest : public AddinModulesTest {
 protected:
  void SetUp() override {
    AddinModulesTest::SetUp();
    claims = loader().loadAs<Finish3dClaims>("surfacing.finish3d_claims");
  }
  host::Ptr<Finish3dClaims> claims;
};

TEST_F(Finish3dClaimsTest, LaterStrategiesDropWhatAnyEarlierOneClaimed) {
  claims->register_blend_faces({std::string("A")});
  EXPECT_EQ(texts(claims->filter_scallop_faces({std::string("B"), std::string("A"), std::string("C")})),
            (std::vector<std::string>{"B", "C"}));
  claims->register_scallop_faces({std::string("B")});
  EXPECT_EQ(texts(claims->filter_contour_faces({std::string("A"), std::string("B"), std::string("C")})),
            (std::vector<std::string>{"C"}));
  claims->register_contour_faces({std::string("C")});
  // A was claimed by blend and B by scallop, yet one filter call drops both and leaves D.
  EXPECT_EQ(texts(claims->filter_parallel_faces({std::string("A"), std::string("B"), std::string("D")})),
            (std::vector<std::string>{"D"}));
  // C was registered by contour, so this query answers for the shared set and not for blend's own
  // claims.
  EXPECT_TRUE(claims->is_blend_done(std::string("C")));
  EXPECT_FALSE(claims->is_blend_done(std::string("D")));
  // Nothing goes before Blend.
  EXPECT_EQ(texts(claims->filter_blend_faces({std::string("A"), std::string("B")})),
            (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(claims->get_registered_count(), 3u);
}

TEST_F(Finish3dClaimsTest, KeysAreTakenAsGivenAndAbsentFacesAreSkipped) {
  // Four elements give two keys: the empty string and A. The null face yields no key and the
  // second A is a duplicate.
  claims->register_faces({std::string(""), host::Ptr<host::BRepFace>(), std::string("A"), std::string("A")});
  EXPECT_EQ(claims->get_registered_count(), 2u);
  EXPECT_TRUE(claims->is_used(std::string("")));
  EXPECT_FALSE(claims->is_used(host::Ptr<host::BRepFace>()));
  // The empty string is dropped because it was claimed above, while the null face has no key to
  // match and passes through.
  EXPECT_EQ(texts(claims->filter({std::string(""), std::string("B"), host::Ptr<host::BRepFace>()})),
            (std::vector<std::string>{"B", "<face>"}));
}

TEST_F(Finish3dClaimsTest, ClearStartsANewPass) {
  claims->register_parallel_faces({std::string("A"), std::string("B")});
  claims->clear_global_registry();
  EXPECT_EQ(claims->get_registered_count(), 0u);
  EXPECT_EQ(texts(claims->filter_scallop_faces({std::string("A"), std::string("B")})),
            (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(claims->filter({}).empty());
}

}  // namespace

namespace {

TEST_F(Finish3dClaimsTest, AFaceAndItsTokenAreOneClaimAndFacesComeBackAsThemselves) {
  auto part = support::PartBuilder().box(30, 20, 10).build();
  const auto& faces = part.body->faces();
  // Stops the test here if the box has too few faces, before the indexing below.
  ASSERT_GE(faces.size(), 3u);
  const auto a = faces[0], b = faces[1], c = faces[2];
  claims->register_blend_faces({a, a->entityToken()});
  EXPECT_EQ(claims->get_registered_count(), 1u);
  // The claimed face is dropped both as a handle and as its token, leaving b and c in input order.
  const auto kept = claims->filter_scallop_faces({b, a, c, a->entityToken()});
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(std::get<host::Ptr<host::BRepFace>>(kept[0]), b);
  EXPECT_EQ(std::get<host::Ptr<host::BRepFace>>(kept[1]), c);
  EXPECT_TRUE(claims->is_blend_done(a->entityToken()));
}

}  // namespace
