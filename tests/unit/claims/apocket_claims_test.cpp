/*
 * Checks how the special-pocket claim registry stores tokens and records and what it hands back.
 * The base fixture installs a fresh loader, the registry module is loaded through it, and the
 * tests then work on that instance through one handle. Tokens and records come back in containers
 * of the caller's own, while the records inside stay shared.
 */
#include "special_pockets/apocket_claims.h"

#include "tests/unit/claims/addin_modules.h"

using namespace kelvane;

namespace {

class ApocketClaimsTest : public AddinModulesTest {
 protected:
  // The base SetUp must run first, because it creates the loader that loader() dereferences.
  void SetUp() override {
    AddinModulesTest::SetUp();
    claims = loader().loadAs<ApocketClaims>("pocketing.apocket_claims");
  }
  host::Ptr<ApocketClaims> claims;
};

TEST_F(ApocketClaimsTest, RegistersEveryTokenTheSurveyHandsOverTheEmptyOneToo) {
  claims->register_faces({});
  EXPECT_EQ(claims->count(), 0u);
  // Four tokens go in and three stay: the second F1 collapses into the first, while the empty
  // string counts as a token.
  claims->register_faces({"F1", "", "F1", "F2"});
  EXPECT_EQ(claims->count(), 3u);
  EXPECT_TRUE(claims->is_registered(""));
  EXPECT_TRUE(claims->is_registered("F2"));
}

TEST_F(ApocketClaimsTest, HandsOutCopiesOfTokensAndListsButSharesTheRecords) {
  claims->register_faces({"F1"});
  auto tokens = claims->get_all_registered();
  tokens.insert("F9");
  EXPECT_FALSE(claims->is_registered("F9"));

  auto first = std::make_shared<ApocketRecord>();
  auto second = std::make_shared<ApocketRecord>();
  claims->register_apocket_data(first);
  claims->register_apocket_data(second);
  auto a = claims->get_apocket_data();
  auto b = claims->get_apocket_data();
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0], first);
  EXPECT_EQ(a[1], second);
  // Shortening one list leaves the other at two entries, so the calls do not share a vector.
  a.pop_back();
  EXPECT_EQ(b.size(), 2u);
  // A reader that marks a record changes the stored one: the records are the registry's own.
  b[0]->is_open = true;
  EXPECT_TRUE(claims->get_apocket_data()[0]->is_open);
}

TEST_F(ApocketClaimsTest, ClearEmptiesTheRegistryButNotWhatWasHandedOut) {
  claims->register_faces({"F1", "F2"});
  claims->register_apocket_data(std::make_shared<ApocketRecord>());
  auto records = claims->get_apocket_data();
  auto tokens = claims->get_all_registered();
  claims->clear_registry();
  EXPECT_EQ(claims->count(), 0u);
  EXPECT_TRUE(claims->get_apocket_data().empty());
  EXPECT_EQ(records.size(), 1u);
  EXPECT_EQ(tokens.size(), 2u);
}

TEST_F(ApocketClaimsTest, EveryLoadOfThePackageMemberIsTheSameRegistry) {
  claims->register_faces({"F1"});
  auto again = loader().loadAs<ApocketClaims>("pocketing.apocket_claims");
  EXPECT_EQ(again.get(), claims.get());
  EXPECT_TRUE(again->is_registered("F1"));
}

}  // namespace
