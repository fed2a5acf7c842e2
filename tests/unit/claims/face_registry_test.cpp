/*
 * Exercises FaceRegistry directly as a plain object, with no module loader involved. Tokens go in
 * through register_tokens or claim, and the tests read the result back through count, is_used,
 * filter and the copied token set.
 */
#include <gtest/gtest.h>

#include "store/face_registry.h"

using namespace kelvane;

namespace {

using Tokens = std::vector<std::string>;

TEST(FaceRegistry, RegisterSkipsEmptyTokensAndKeepsEachTokenOnce) {
  struct Case {
    Tokens registered;
    size_t count;
  };
  const Case cases[] = {
      {{}, 0},
      {{"A", "", "A"}, 1},
      {{"", ""}, 0},
      {{"A", "B", "C", "B"}, 3},
  };
  for (const auto& c : cases) {
    // A new registry per row keeps one case's tokens out of the next count.
    FaceRegistry registry;
    registry.register_tokens(c.registered);
    EXPECT_EQ(registry.count(), c.count);
    EXPECT_FALSE(registry.is_used(""));
  }
}

TEST(FaceRegistry, FilterKeepsOrderAndDuplicatesAndLeavesTheRegistryAlone) {
  FaceRegistry registry;
  registry.register_tokens({"A"});
  // A is dropped as claimed and the empty token although it was never claimed; B passes twice.
  EXPECT_EQ(registry.filter({"B", "A", "", "B"}), (Tokens{"B", "B"}));
  EXPECT_TRUE(registry.filter({}).empty());
  EXPECT_EQ(registry.get_used_tokens(), (std::set<std::string>{"A"}));
}

TEST(FaceRegistry, CopiesOfTheTokensAreIndependentOfTheRegistry) {
  FaceRegistry registry;
  registry.register_tokens({"A", "B"});
  auto copy = registry.get_used_tokens();
  copy.insert("C");
  registry.clear();
  EXPECT_EQ(registry.count(), 0u);
  EXPECT_FALSE(registry.is_used("C"));
  EXPECT_EQ(copy, (std::set<std::string>{"A", "B", "C"}));
}

TEST(FaceRegistry, ClaimTakesAnyKeyAsGiven) {
  FaceRegistry registry;
  // Unlike register_tokens, claim does not skip the empty string, so two keys result.
  registry.claim("");
  registry.claim("A");
  EXPECT_TRUE(registry.is_used(""));
  EXPECT_EQ(registry.count(), 2u);
}

}  // namespace
