/*
 * Checks how pocket candidates are filtered against two registries: the island claims and the
 * special-pocket claims kept by another module. The island module finds the second registry
 * through the installed loader while it filters, so the tests vary what is loaded, and from which
 * folder, before calling it. Candidates survive when neither registry holds their face's token,
 * and a candidate without a face always stays. A second fixture isolates the island module in a
 * folder of its own to cover a registry that cannot be loaded.
 */
#include "store/island_claims.h"

#include <unistd.h>

#include <filesystem>

#include "special_pockets/apocket_claims.h"
#include "tests/unit/claims/addin_modules.h"

using namespace kelvane;

namespace fs = std::filesystem;

namespace {

// The id lets a test name the survivors, including a candidate that has no face and so no token.
struct Candidate {
  std::shared_ptr<TokenFace> face;
  int id = 0;
};

Candidate candidate(int id, const std::string& token) { return {std::make_shared<TokenFace>(TokenFace{token}), id}; }

std::vector<int> ids(const std::vector<Candidate>& list) {
  std::vector<int> out;
  for (const auto& c : list) out.push_back(c.id);
  return out;
}

class IslandClaimsTest : public AddinModulesTest {
 protected:
  void SetUp() override {
    AddinModulesTest::SetUp();
    islands = loader().loadAs<IslandClaims>("island_claims");
  }
  host::Ptr<IslandClaims> islands;
  // Candidate 3 has a null face, so each filter run over this list also covers the faceless case.
  const std::vector<Candidate> candidates{candidate(1, "F1"), candidate(2, "F2"), {nullptr, 3}, candidate(4, "F4")};
};

TEST_F(IslandClaimsTest, OneRegistryWhoeverAsks) {
  islands->register_island_faces({"F1", ""});
  auto again = loader().loadAs<IslandClaims>("island_claims");
  EXPECT_EQ(again.get(), islands.get());
  // Comparing addresses shows that both handles reach one registry object, not two with equal
  // contents.
  EXPECT_EQ(&again->get_global_registry(), &islands->get_global_registry());
  EXPECT_TRUE(again->get_global_registry().is_used("F1"));
  EXPECT_FALSE(again->get_global_registry().is_used(""));
  again->clear_global_registry();
  EXPECT_EQ(islands->get_global_registry().count(), 0u);
}

TEST_F(IslandClaimsTest, FiltersCandidatesByBothRegistries) {
  auto special = loader().loadAs<ApocketClaims>("pocketing.apocket_claims");
  struct Case {
    std::vector<std::string> island_tokens;
    std::vector<std::string> special_tokens;
    std::vector<int> kept;
  };
  // In the fourth row F1 falls to the island claims and F2 and F4 to the special-pocket claims, so
  // only the faceless 3 is left.
  const Case cases[] = {
      {{}, {}, {1, 2, 3, 4}},
      {{"F2"}, {}, {1, 3, 4}},
      {{}, {"F4"}, {1, 2, 3}},
      {{"F1"}, {"F4", "F2"}, {3}},
      // Claims of other faces keep every candidate, a faceless one included.
      {{"X"}, {"Y"}, {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    // Both registries live as long as the loaded modules, so each row has to empty them or it
    // would inherit the previous row's claims.
    islands->clear_global_registry();
    special->clear_registry();
    islands->register_island_faces(c.island_tokens);
    special->register_faces(c.special_tokens);
    EXPECT_EQ(ids(islands->filter_pocket_faces(candidates)), c.kept);
  }
}

TEST_F(IslandClaimsTest, AsksTheSpecialPocketRegistryAfreshOnEveryCall) {
  auto special = loader().loadAs<ApocketClaims>("pocketing.apocket_claims");
  special->register_faces({"F1"});
  EXPECT_EQ(ids(islands->filter_pocket_faces(candidates)), (std::vector<int>{2, 3, 4}));
  special->clear_registry();
  // F1 is back after the clear, which would fail if the tokens of the first call had been cached.
  EXPECT_EQ(ids(islands->filter_pocket_faces(candidates)), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(IslandClaimsTest, LoadsThePackageMemberWhenNobodyHasYet) {
  // Guards the premise: if the module were already loaded, the lookup after the next call would
  // prove nothing.
  ASSERT_EQ(loader().loaded("pocketing.apocket_claims"), nullptr);
  EXPECT_TRUE(islands->special_pocket_tokens().empty());
  auto special = loader().loadedAs<ApocketClaims>("pocketing.apocket_claims");
  ASSERT_NE(special, nullptr);
  special->register_faces({"F2"});
  EXPECT_EQ(ids(islands->filter_pocket_faces(candidates)), (std::vector<int>{1, 3, 4}));
}

TEST_F(IslandClaimsTest, PrefersThePackageMemberOverAPlainNameCopy) {
  auto member = loader().loadAs<ApocketClaims>("pocketing.apocket_claims");
  // With the module's own folder first on the search path, the plain name resolves as well and
  // gives a second instance with separate claims.
  loader().insertPath(0, member->moduleInfo().dir);
  auto plain = loader().loadAs<ApocketClaims>("apocket_claims");
  ASSERT_NE(plain.get(), member.get());
  member->register_faces({"F1"});
  plain->register_faces({"F2"});
  // Only candidate 1 is gone: F1 was claimed in the package member, and the plain copy's claim on
  // F2 is ignored.
  EXPECT_EQ(ids(islands->filter_pocket_faces(candidates)), (std::vector<int>{2, 3, 4}));
}

TEST_F(IslandClaimsTest, UsesAPlainNameCopyWhenThePackageMemberIsNotLoaded) {
  loader().insertPath(0, std::string(KELVANE_ADDIN_DIR) + "/pocketing");
  auto plain = loader().loadAs<ApocketClaims>("apocket_claims");
  plain->register_faces({"F4"});
  EXPECT_EQ(ids(islands->filter_pocket_faces(candidates)), (std::vector<int>{1, 2, 3}));
  // The plain copy was enough, so filtering did not load the package member as well.
  EXPECT_EQ(loader().loaded("pocketing.apocket_claims"), nullptr);
}

// island_claims alone in a folder: the special-pocket registry cannot be loaded.
class IslandClaimsAloneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder.
    dir = fs::temp_directory_path() / ("island_claims_alone_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::copy_file(fs::path(KELVANE_ADDIN_DIR) / "island_claims.so", dir / "island_claims.so",
                  fs::copy_options::overwrite_existing);
    // This is the one folder the fixture adds to the search path, and it holds nothing but the
    // island module.
    loader.appendPath(dir.string());
    host::ModuleLoader::install(&loader);
    islands = loader.loadAs<IslandClaims>("island_claims");
  }
  void TearDown() override {
    // The handle is released while the module is still loaded, and the folder is deleted last,
    // after the unload.
    islands.reset();
    loader.unloadAll();
    host::ModuleLoader::install(nullptr);
    fs::remove_all(dir);
  }
  fs::path dir;
  sim::DlModuleLoader loader;
  host::Ptr<IslandClaims> islands;
};

TEST_F(IslandClaimsAloneTest, FiltersByIslandClaimsAloneWhenTheSpecialPocketRegistryCannotLoad) {
  const std::vector<Candidate> list{candidate(1, "F1"), candidate(2, "F2")};
  // The failed load shows up as an empty token set and not as an exception, so filtering carries
  // on.
  EXPECT_TRUE(islands->special_pocket_tokens().empty());
  EXPECT_EQ(ids(islands->filter_pocket_faces(list)), (std::vector<int>{1, 2}));
  islands->register_island_faces({"F2"});
  EXPECT_EQ(ids(islands->filter_pocket_faces(list)), (std::vector<int>{1}));
  EXPECT_EQ(loader.loaded("pocketing.apocket_claims"), nullptr);
}

}  // namespace
