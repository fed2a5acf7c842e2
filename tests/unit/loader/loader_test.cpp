/*
 * Loads small fixture modules by name through sim::DlModuleLoader and checks what the loader
 * keeps, where it looks and how it fails. A loaded module stays in a table under its key, so later
 * loads return the same instance until a reload replaces it. Most tests share a fixture that puts
 * the module folder on the search path and installs the loader for the host; the last one does
 * this by hand because it needs an empty path. Errors raised by a module's own top level are told
 * apart from load errors, and the trace text for nested exceptions is checked without a loader.
 */
#include <gtest/gtest.h>

#include "host/sim/loader/module_loader.h"
#include "tests/unit/loader/fixtures/fixture_module.h"

namespace {

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loader.appendPath(LOADER_FIXTURE_DIR);
    host::ModuleLoader::install(&loader);
  }
  void TearDown() override {
    // The instances go first, then the host's pointer is cleared before the loader, a member of
    // the fixture, is destroyed.
    loader.unloadAll();
    host::ModuleLoader::install(nullptr);
  }
  sim::DlModuleLoader loader;
};

TEST_F(LoaderTest, SecondLoadReturnsTheSameInstance) {
  auto a = loader.loadAs<CounterModule>("counter");
  a->bump();
  auto b = loader.loadAs<CounterModule>("counter");
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(b->value(), 1);
  EXPECT_EQ(loader.loaded("counter").get(), a.get());
}

// The old instance is still held by a, so the new one cannot reuse its address and comparing
// pointers means something. The build count goes on from the old instance while the value starts
// again at 0.
TEST_F(LoaderTest, ReloadRunsTopLevelAgainWithFreshState) {
  auto a = loader.loadAs<CounterModule>("counter");
  a->bump();
  int before = a->builds();
  auto b = loader.reloadAs<CounterModule>("counter");
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(b->value(), 0);
  EXPECT_EQ(b->builds(), before + 1);
  EXPECT_EQ(loader.loaded("counter").get(), b.get());
}

TEST_F(LoaderTest, PackageMemberIsFoundInItsFolderUnderItsOwnKey) {
  auto m = loader.loadAs<CounterModule>("pkg.member");
  EXPECT_EQ(m->moduleInfo().key, "pkg.member");
  EXPECT_EQ(m->moduleInfo().dir, std::string(LOADER_FIXTURE_DIR) + "/pkg");
  EXPECT_EQ(loader.loaded("member"), nullptr);
  // The package folder on the path makes the same file loadable by its plain name, as another module.
  loader.insertPath(0, m->moduleInfo().dir);
  auto plain = loader.loadAs<CounterModule>("member");
  EXPECT_NE(plain.get(), m.get());
}

// An index past the end appends: 99 on a path of two entries puts "/last" third.
TEST_F(LoaderTest, SearchPathIsOrderedAndInsertable) {
  loader.insertPath(0, "/first");
  loader.insertPath(99, "/last");
  auto path = loader.searchPath();
  ASSERT_EQ(path.size(), 3u);
  EXPECT_EQ(path.front(), "/first");
  EXPECT_EQ(path.back(), "/last");
  EXPECT_TRUE(loader.hasPath(LOADER_FIXTURE_DIR));
}

// A dot is the only separator accepted: "pkg/member" fails although "pkg.member" loads. A failed
// name must leave no entry in the table.
TEST_F(LoaderTest, FailuresAreLoadErrors) {
  const char* names[] = {"absent", "broken", "needs_missing", "../counter", "pkg/member", "", "pkg..member"};
  for (const char* name : names) {
    EXPECT_THROW(loader.load(name), host::ModuleLoadError) << name;
    EXPECT_EQ(loader.loaded(name), nullptr) << name;
  }
}

TEST_F(LoaderTest, TopLevelErrorPassesThroughAsItsOwnType) {
  try {
    loader.load("raises");
    FAIL() << "no error";
  } catch (const host::ModuleLoadError&) {
    FAIL() << "an ordinary error must not become a load error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "bad constant at top level");
    // The trace describes the exception being handled, so it has to be read inside the handler.
    std::string trace = host::format_trace();
    EXPECT_NE(trace.find("std::invalid_argument: bad constant at top level"), std::string::npos) << trace;
  }
  EXPECT_EQ(loader.loaded("raises"), nullptr);
}

// Handlers are tried in order, so an Interrupt derived from std::exception would end in the first
// one and fail. The flag also catches a load that throws nothing.
TEST_F(LoaderTest, InterruptIsNotAStdException) {
  bool interrupted = false;
  try {
    loader.load("interrupts");
  } catch (const std::exception&) {
    FAIL() << "an interrupt must pass an ordinary guard";
  } catch (const host::Interrupt&) {
    interrupted = true;
  }
  EXPECT_TRUE(interrupted);
}

TEST(FormatTrace, ShowsNestedChainMostRecentLast) {
  try {
    try {
      throw std::runtime_error("inner");
    } catch (...) {
      // Rethrown nested in the outer error, whose trace is the test's subject.
      std::throw_with_nested(host::HostError("outer"));
    }
  } catch (...) {
    // The nested chain under test: its trace is read here.
    std::string t = host::format_trace();
    auto inner = t.find("std::runtime_error: inner");
    auto outer = t.find("host::HostError: outer");
    ASSERT_NE(inner, std::string::npos) << t;
    ASSERT_NE(outer, std::string::npos) << t;
    EXPECT_LT(inner, outer);
  }
  // Both handlers are left by now, so there is no current exception to describe.
  EXPECT_EQ(host::format_trace(), "NoneType: None\n");
}

}  // namespace

namespace {

TEST(HostEntryLoad, AnEntryModuleLoadsByItsFileWithoutTheSearchPath) {
  sim::DlModuleLoader loader;
  host::ModuleLoader::install(&loader);
  auto entry = loader.loadFrom("counter", LOADER_FIXTURE_DIR);
  EXPECT_TRUE(loader.searchPath().empty());
  EXPECT_EQ(entry->moduleInfo().dir, LOADER_FIXTURE_DIR);
  // Loading from the folder again gives the entry already in the table, not a second instance.
  EXPECT_EQ(loader.loadFrom("counter", LOADER_FIXTURE_DIR), entry);
  EXPECT_EQ(loader.load("counter"), entry);  // the same key of the table
  // "pkg.member" is refused here although load() finds it through the search path: loadFrom takes
  // a plain name in the given folder.
  for (const char* bad : {"absent", "pkg.member", "../counter", ""})
    EXPECT_THROW(loader.loadFrom(bad, LOADER_FIXTURE_DIR), host::ModuleLoadError) << bad;
  loader.unloadAll();
  host::ModuleLoader::install(nullptr);
}

}  // namespace
