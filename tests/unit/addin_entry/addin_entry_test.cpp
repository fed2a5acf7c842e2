// The entry module's two states and its messages, against command layers that load, fail or interrupt.
#include <gtest/gtest.h>

#include <cstdlib>

#include "addin/addin_entry.h"
#include "host/sim/sim_host.h"
#include "tests/unit/addin_entry/fixtures/fake_deck.h"

using namespace kelvane;

namespace {

// Each fixture folder stands for an add-in folder with its own kind of command layer, chosen by
// name in the tests.
std::string folder(const std::string& name) { return std::string(ENTRY_FIXTURE_DIR) + "/" + name; }

// A simulated host over one fixture folder, with the entry module loaded but not yet run. The
// member order matters: host is built before the entry is loaded from it, and the entry pointer is
// released before host goes down.
struct Host {
  explicit Host(const std::string& name, bool withUi = true) : host(options(name, withUi)) {
    entry = host.loadEntryAs<AddinEntry>();
  }
  static sim::SimHostOptions options(const std::string& name, bool withUi) {
    sim::SimHostOptions o;
    o.addinDir = folder(name);
    o.userInterface = withUi;
    return o;
  }
  // Without a user interface this is an empty list, so a test can check the message count in both
  // cases alike.
  std::vector<sim::MessageRecord> messages() const {
    return host.ui() ? host.ui()->messages() : std::vector<sim::MessageRecord>{};
  }
  sim::SimHost host;
  host::Ptr<AddinEntry> entry;
};

// Sets the failure for its own scope. The tests declare it before their Host, so the variable is
// still set while that host is torn down, and is gone before the next case.
class FailWith {
 public:
  explicit FailWith(const char* what) { setenv("KELVANE_FAKE_DECK_FAIL", what, 1); }
  ~FailWith() { unsetenv("KELVANE_FAKE_DECK_FAIL"); }
};

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

TEST(AddinEntry, LoadingTheEntryLoadsNothingElseAndShowsNothing) {
  Host h("fake");
  EXPECT_EQ(h.host.loader().loadedKeys(), std::vector<std::string>{"addin_entry"});
  EXPECT_TRUE(h.host.loader().searchPath().empty());
  EXPECT_TRUE(h.messages().empty());
  EXPECT_FALSE(h.entry->UI_AVAILABLE());
}

// A module that cannot be found, whether the command layer or something it needs, gets the "Could
// not import" text; an error raised by its own top-level code gets "Error importing". Both are
// followed by the same second message from the run.
TEST(AddinEntry, AFailedLoadShowsTwoMessagesAndStaysNotLoaded) {
  struct Case {
    const char* folder;
    const char* firstPrefix;
    const char* inTrace;
  };
  const Case cases[] = {
      {"missing", "Fatal Error: Could not import command_deck.\n\n", "No module named 'command_deck'"},
      {"needy", "Fatal Error: Could not import command_deck.\n\n", "not_installed"},
      {"raising", "Error importing command_deck:\n", "bad constant at top level"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    Host h(c.folder);
    h.entry->run({});
    auto msgs = h.messages();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_TRUE(startsWith(msgs[0].text, c.firstPrefix)) << msgs[0].text;
    EXPECT_NE(msgs[0].text.find("Traceback"), std::string::npos);
    EXPECT_NE(msgs[0].text.find(c.inTrace), std::string::npos) << msgs[0].text;
    EXPECT_EQ(msgs[1].text, "UI layer (command_deck) failed to load.");
    for (const auto& m : msgs) EXPECT_EQ(m.title, "KELVANE Load Error");
    EXPECT_FALSE(h.entry->UI_AVAILABLE());
    EXPECT_EQ(h.entry->ui_layer(), nullptr);
    EXPECT_EQ(h.host.loader().loaded("command_deck"), nullptr);

    // Stopping after a failed load adds no message, so the count stays at two.
    h.entry->stop({});
    EXPECT_EQ(h.messages().size(), 2u);

    // A later run tries again, without a second search path entry.
    h.entry->run({});
    // The record accumulates: two messages from the first run and two from the second.
    EXPECT_EQ(h.messages().size(), 4u);
    EXPECT_EQ(h.host.loader().searchPath(), std::vector<std::string>{folder(c.folder)});
  }
}

// The same deck pointer throughout shows that the module is not loaded again, not even by a run
// after a stop. The counters follow the calls: two runs give 2 starts, then one stop and another
// run give 1 and 3. The differing arguments show that the context does not matter.
TEST(AddinEntry, RunTwiceLoadsOnceAndStartsTwice) {
  Host h("fake");
  h.entry->run({});
  auto deck = h.host.loader().loadedAs<FakeDeck>("command_deck");
  ASSERT_NE(deck, nullptr);
  EXPECT_TRUE(h.entry->UI_AVAILABLE());
  EXPECT_EQ(h.entry->ui_layer(), deck);
  h.entry->run(std::string("any context"));
  EXPECT_EQ(h.host.loader().loadedAs<FakeDeck>("command_deck"), deck);
  EXPECT_EQ(deck->starts(), 2);
  h.entry->stop(42);
  h.entry->run({});
  EXPECT_EQ(deck->stops(), 1);
  EXPECT_EQ(deck->starts(), 3);
  EXPECT_TRUE(h.messages().empty());
}

TEST(AddinEntry, SearchPathGetsTheFolderFirstOnlyWhenAbsent) {
  {
    Host h("fake");
    h.host.loader().appendPath("/elsewhere");
    h.entry->run({});
    EXPECT_EQ(h.host.loader().searchPath(), (std::vector<std::string>{folder("fake"), "/elsewhere"}));
  }
  // A folder already on the path keeps its place, here behind "/elsewhere", and is neither moved
  // to the front nor added twice.
  Host again("fake");
  again.host.loader().appendPath("/elsewhere");
  again.host.loader().appendPath(folder("fake"));
  auto before = again.host.loader().searchPath();
  again.entry->run({});
  EXPECT_EQ(again.host.loader().searchPath(), before);
}

TEST(AddinEntry, StopWithoutRunDoesNothing) {
  Host h("fake");
  h.entry->stop({});
  EXPECT_EQ(h.host.loader().loaded("command_deck"), nullptr);
  EXPECT_TRUE(h.messages().empty());
}

// UI_AVAILABLE tells whether the command layer loaded, not whether it started, so it stays true in
// all these cases. An interrupt leaving start is reported like any other failure, unlike one
// during loading, which passes through run.
TEST(AddinEntry, AFailureLeavingStartIsShownAndOneLeavingStopIsDropped) {
  struct Case {
    const char* fail;
    bool withUi;
    size_t messages;
  };
  const Case cases[] = {{"start", true, 1}, {"start", false, 0}, {"interrupt-start", true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fail);
    FailWith fail(c.fail);
    Host h("fake", c.withUi);
    EXPECT_NO_THROW(h.entry->run({}));
    EXPECT_TRUE(h.entry->UI_AVAILABLE());
    auto msgs = h.messages();
    // Has to be an ASSERT, since the code below reads msgs[0].
    ASSERT_EQ(msgs.size(), c.messages);
    if (c.messages) {
      EXPECT_TRUE(startsWith(msgs[0].text, "Failed to start UI:\n")) << msgs[0].text;
      EXPECT_EQ(msgs[0].title, "KELVANE Error");
    }
  }
  // The loop's own FailWith has ended by now, so only stop fails here and run succeeds without a
  // message.
  FailWith fail("stop");
  Host h("fake");
  h.entry->run({});
  EXPECT_NO_THROW(h.entry->stop({}));
  EXPECT_TRUE(h.messages().empty());
  EXPECT_TRUE(h.entry->UI_AVAILABLE());
}

TEST(AddinEntry, WithoutAUserInterfaceAFailedLoadShowsNothing) {
  Host h("missing", false);
  EXPECT_NO_THROW(h.entry->run({}));
  EXPECT_FALSE(h.entry->UI_AVAILABLE());
}

// An interrupt is not treated as a failed load: no message appears, and the caller of run receives
// the exception itself.
TEST(AddinEntry, AnInterruptWhileLoadingPassesThrough) {
  Host h("interrupting");
  EXPECT_THROW(h.entry->run({}), host::Interrupt);
  EXPECT_TRUE(h.messages().empty());
  EXPECT_FALSE(h.entry->UI_AVAILABLE());
}

TEST(AddinEntry, AMessageThatCannotBeShownReachesTheHost) {
  Host h("missing");
  // Set before run, so that the load error's own message box fails; the resulting HostError leaves
  // run, and the entry still counts as not loaded.
  h.host.ui()->failMessageBoxes(true);
  EXPECT_THROW(h.entry->run({}), host::HostError);
  EXPECT_FALSE(h.entry->UI_AVAILABLE());
}

}  // namespace
