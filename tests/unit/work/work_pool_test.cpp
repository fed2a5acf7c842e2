// The host's one pool: its size follows the processors the process may use; a caller waiting for its tasks runs
// those not begun itself, so no wait needs a free worker; the idle lane runs at idle priority until someone waits
// for a task of it, which is then raised at once even on a processor a busy thread keeps full; a stopped group
// drops what has not begun and tells what runs; a result computed ahead is taken, waited for or given up; and
// once a command's work ahead has ended, nothing ahead begins and no worker stays at idle priority.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "host/sim/work_pool.h"

namespace {

using namespace std::chrono_literals;
using sim::work::Lane;

// Restores the pool's size whatever the test does.
struct Workers {
  explicit Workers(unsigned n) { sim::work::setWorkers(n); }
  ~Workers() { sim::work::setWorkers(sim::work::kDefault); }
};

// Pins the calling thread to one processor while it lives.
struct Pinned {
  cpu_set_t was;
  explicit Pinned(int cpu) {
    sched_getaffinity(0, sizeof was, &was);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_setaffinity(0, sizeof one, &one);
  }
  ~Pinned() { sched_setaffinity(0, sizeof was, &was); }
};

int firstProcessor() {
  cpu_set_t set;
  sched_getaffinity(0, sizeof set, &set);
  for (int i = 0; i < CPU_SETSIZE; ++i)
    if (CPU_ISSET(i, &set)) return i;
  return 0;
}

// A thread at normal priority that keeps one processor full while it lives.
struct BusyProcessor {
  std::atomic<bool> stop{false};
  std::thread thread;
  explicit BusyProcessor(int cpu)
      : thread([this, cpu] {
          const Pinned pin(cpu);
          while (!stop) {
          }
        }) {}
  ~BusyProcessor() {
    stop = true;
    thread.join();
  }
};

// Spins until `done` says so, or the hang guard runs out (then false).
template <class Done>
bool spinUntil(Done done, std::chrono::seconds guard = 60s) {
  const auto end = std::chrono::steady_clock::now() + guard;
  while (!done())
    if (std::chrono::steady_clock::now() > end) return false;
  return true;
}

TEST(WorkPool, ItsSizeIsTheProcessorsTheProcessMayUseLessTheCaller) {
  {
    const Pinned pin(firstProcessor());
    EXPECT_EQ(sim::work::processors(), 1u);
    const Workers rule(sim::work::kDefault);
    EXPECT_EQ(sim::work::workers(), 0u) << "on one processor every task runs in the thread that waits";
    EXPECT_EQ(sim::work::threads(), 1u);
  }
  cpu_set_t set;
  sched_getaffinity(0, sizeof set, &set);
  EXPECT_EQ(sim::work::processors(), static_cast<unsigned>(CPU_COUNT(&set)));
  sim::work::setWorkers(sim::work::kDefault);
  EXPECT_EQ(sim::work::workers(), sim::work::processors() - 1);
}

// With no worker, or every worker held by a task that waits, whoever waits runs the tasks itself.
TEST(WorkPool, AWaitingCallerRunsWhatNoWorkerHasBegun) {
  for (unsigned workers : {0u, 1u}) {
    SCOPED_TRACE(workers);
    const Workers size(workers);
    sim::work::Group holding;
    std::atomic<bool> release{false};
    if (workers == 1) {
      const sim::work::Task held = holding.run(Lane::Idle, [&] { spinUntil([&] { return release.load(); }); });
      ASSERT_TRUE(spinUntil([&] { return held.begun(); }));
    }
    std::mutex mutex;
    std::set<std::thread::id> ran;
    std::vector<int> seen(100, 0);
    sim::work::onThreads(seen.size(), 8, [&](size_t i) {
      std::lock_guard<std::mutex> lock(mutex);
      ++seen[i];
      ran.insert(std::this_thread::get_id());
    });
    EXPECT_EQ(seen, std::vector<int>(100, 1));
    EXPECT_EQ(ran, std::set<std::thread::id>{std::this_thread::get_id()});
    sim::work::Group group;
    int done = 0;
    for (int i = 0; i < 3; ++i) group.run(Lane::Urgent, [&] { ++done; });
    group.wait();
    EXPECT_EQ(done, 3);
    release = true;
  }
}

TEST(WorkPool, AFailureReachesWhoeverWaits) {
  const Workers size(3);
  std::vector<int> seen(40, 0);
  try {
    sim::work::onThreads(seen.size(), 4, [&](size_t i) {
      seen[i] = 1;
      if (i == 7 || i == 30) throw std::runtime_error("at " + std::to_string(i));
    });
    ADD_FAILURE() << "nothing thrown";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "at 7");
  }
  EXPECT_EQ(seen, std::vector<int>(40, 1)) << "a failure does not keep the other indices from running";
  sim::work::Group group;
  group.run(Lane::Urgent, [] { throw std::runtime_error("task"); });
  EXPECT_THROW(group.wait(), std::runtime_error);
  EXPECT_NO_THROW(group.wait()) << "thrown once";
}

// The idle lane takes processors nobody else wants, until someone waits for it: then its worker runs at normal
// priority at once, even where a busy thread keeps the only processor it may use full.
TEST(WorkPool, AnIdleTaskSomeoneWaitsForIsRaisedOnABusyProcessor) {
  const Workers size(1);
  const int cpu = firstProcessor();
  const BusyProcessor busy(cpu);
  const Pinned pin(cpu);
  sim::work::Group group;
  std::atomic<bool> checked{false}, startedIdle{false}, raised{false};
  sim::work::Task task = group.run(Lane::Idle, [&] {
    const Pinned alsoHere(cpu);
    startedIdle = sim::work::atIdlePriority();
    checked = true;
    // Ends only once it runs at normal priority (or at the hang guard).
    raised = spinUntil([] { return !sim::work::atIdlePriority(); });
  });
  // The worker gets the odd slice of the busy processor at idle priority: enough to say how it began.
  ASSERT_TRUE(spinUntil([&] {
    std::this_thread::sleep_for(1ms);
    return checked.load();
  }));
  task.runOrWait();
  EXPECT_TRUE(startedIdle);
  EXPECT_TRUE(raised) << "the worker was left at idle priority while the caller waited";
}

TEST(WorkPool, AStoppedGroupDropsWhatHasNotBegunAndTellsWhatRuns) {
  const Workers size(1);
  sim::work::Group group;
  std::atomic<bool> sawStop{false};
  auto held = std::make_shared<int>(0);
  sim::work::Task running = group.run(Lane::Idle, [&] { sawStop = spinUntil([&] { return group.stopRequested(); }); });
  ASSERT_TRUE(spinUntil([&] { return running.begun(); }));
  std::atomic<int> late{0};
  for (int i = 0; i < 5; ++i) group.run(Lane::Idle, [&late, held] { ++late; });
  EXPECT_EQ(held.use_count(), 6);
  group.stop();
  EXPECT_TRUE(sawStop);
  EXPECT_EQ(late, 0) << "a task not begun ran after the stop";
  EXPECT_EQ(held.use_count(), 1) << "what a dropped task holds is released by the stop";
  EXPECT_EQ(group.pending(), 0u);
  EXPECT_FALSE(group.stopRequested());
  int again = 0;
  group.run(Lane::Urgent, [&] { ++again; });
  group.wait();
  EXPECT_EQ(again, 1) << "the group takes tasks again";
}

TEST(WorkPool, AResultAheadIsTakenWaitedForOrGivenUp) {
  // Not begun: never computed, the caller computes its own. Done: taken once. Failed: nothing.
  {
    const Workers size(0);
    sim::work::Group group;
    std::atomic<int> computed{0};
    sim::work::Ahead<int> queued(group, [&] { return ++computed; });
    EXPECT_TRUE(queued.pending());
    EXPECT_EQ(queued.take(), std::nullopt);
    EXPECT_FALSE(queued.pending());
    sim::work::Ahead<int> finished(group, [&] { return 40 + ++computed; });
    finished.finish();
    EXPECT_EQ(finished.take(), 41);
    EXPECT_EQ(finished.take(), std::nullopt);
    sim::work::Ahead<int> failing(group, []() -> int { throw std::runtime_error("no"); });
    failing.finish();
    EXPECT_EQ(failing.take(), std::nullopt);
    EXPECT_EQ(computed, 1);
  }
  // Under way: take waits for it; give up drops it, and its result is never handed over afterwards.
  const Workers size(2);
  sim::work::Group group;
  std::atomic<bool> go{false};
  std::atomic<int> delivered{0};
  sim::work::Ahead<int> waited(group, [&] {
    spinUntil([&] { return go.load(); });
    return 7;
  });
  sim::work::Ahead<int> dropped(
      group,
      [&] {
        spinUntil([&] { return go.load(); });
        return 8;
      },
      [&](int&&) { ++delivered; });
  ASSERT_TRUE(spinUntil([&] { return waited.pending() && dropped.pending(); }));
  std::this_thread::sleep_for(10ms);  // both under way, most likely
  EXPECT_EQ(dropped.takeOrGiveUp(), std::nullopt);
  EXPECT_FALSE(dropped.pending());
  go = true;
  EXPECT_EQ(waited.take(), 7);
  group.wait();
  EXPECT_EQ(delivered, 0);
  EXPECT_FALSE(dropped.delivered());
  // Handed over as soon as it is computed.
  sim::work::Ahead<int> handed(
      group, [] { return 9; }, [&](int&& v) { delivered += v; });
  group.wait();
  EXPECT_TRUE(handed.delivered());
  EXPECT_EQ(delivered, 9);
  EXPECT_EQ(handed.takeOrGiveUp(), std::nullopt);
}

// What the end of a command does to the pool: 0 when nothing ahead began after it and the idle task under way was
// raised.
int endTheWorkAhead() {
  sim::work::setWorkers(2);
  sim::work::Group group;
  std::atomic<bool> idle{false}, raised{false};
  group.run(Lane::Idle, [&] {
    idle = sim::work::atIdlePriority();
    raised = spinUntil([] { return !sim::work::atIdlePriority(); });
  });
  spinUntil([&] { return idle.load(); });
  sim::work::endWorkAhead();
  spinUntil([&] { return raised.load(); });
  std::atomic<int> late{0};
  group.run(Lane::Idle, [&] { ++late; });
  group.run(Lane::Ahead, [&] { ++late; });
  std::this_thread::sleep_for(20ms);
  group.wait();
  return idle && raised && late == 0 ? 0 : 1;
}

// In a fresh process of its own, as the lane stays closed.
TEST(WorkPoolDeathTest, OnceTheWorkAheadHasEndedNothingAheadBeginsAndNoWorkerStaysIdle) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(endTheWorkAhead()), testing::ExitedWithCode(0), "");
}

}  // namespace
