// The host's one pool of threads for all the work it does beside the caller: work that a caller waits for (the
// urgent lane: the caller runs queued tasks itself while it waits) and work ahead of its callers (the ahead lane,
// and the idle lane, run at idle priority: it takes processors nobody else wants). Internal to host/sim; the rules
// are in host/sim/README.md under "Background work".
//
// - Size: one worker fewer than the processors the process may run on (its affinity mask), so the waiting
//   caller and the workers fill them; none on a single processor, where every task runs in the thread that
//   waits for it and work ahead is not done.
// - Workers take urgent tasks first, then those ahead, then the idle ones, each lane in its order.
// - A task is queued in a group: a group is waited for or stopped as a whole (a body's work before its shape is
//   written). A task must not wait for a task queued after it without running or cancelling it
//   (Task::runOrWait, Task::cancel): a worker may be the only one.
// - Whoever waits for a task under way raises its worker to normal priority first: a starved idle worker never
//   holds up the thread that needs its result.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace sim::work {

// ---- Size

// The processors the process may run on (sched_getaffinity), at least 1.
unsigned processors();
// The pool's worker threads.
unsigned workers();
// The threads a task split for a waiting caller runs on: the workers and the caller.
inline unsigned threads() { return workers() + 1; }
// Tests and benchmarks: the pool's workers from now on (waits for the tasks under way); kDefault restores the
// rule above.
constexpr unsigned kDefault = ~0u;
void setWorkers(unsigned workers);

// ---- Tasks and groups

enum class Lane {
  Urgent,  // a caller waits for it
  Ahead,   // for a later caller, at normal priority
  Idle,    // for a later caller, on processors nobody else wants (idle priority)
};

struct GroupState;

// One queued task, as its owner sees it.
class Task {
 public:
  // Drops the task when it has not begun (it then never runs, and what it holds is released here); true then.
  bool cancel();
  // Runs the task in this thread when it has not begun, else waits for it to end (raising its worker).
  void runOrWait();
  // Cancels the task when it has not begun, else waits for it to end (raising its worker).
  void cancelOrWait();
  bool begun() const;
  bool ended() const;

  // The pool's own.
  struct State;
  explicit Task(std::shared_ptr<State> state) : state_(std::move(state)) {}

 private:
  std::shared_ptr<State> state_;
};

// The task running in this thread (an empty one outside every task): for a task to hand itself to whoever will
// wait for what it computes.
Task currentTask();

// Tasks that are waited for or stopped together. Destroying a group stops it.
class Group {
 public:
  Group();
  ~Group();
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;

  // Queues `work` on `lane`. An exception that leaves it is kept and thrown again by wait(). Once the work ahead
  // has ended (endWorkAhead) a task ahead or idle is dropped at once.
  Task run(Lane lane, std::function<void()> work);
  // Returns once every task queued here has ended, running those not begun in this thread; throws the first
  // exception a task let out.
  void wait();
  // Drops every task not begun, raises the workers of those under way and waits for them; stopRequested() is true
  // for them meanwhile. The group takes tasks again afterwards. Never called from one of its own tasks.
  void stop();
  // For a long task: true while its group is being stopped (it may end early).
  bool stopRequested() const;
  // Tasks queued here that have not ended.
  size_t pending() const;

 private:
  std::shared_ptr<GroupState> state_;
};

// Runs task(i) for every i below n, on up to `threads` threads of the urgent lane, this one among them; the
// first exception (by index) is thrown again once all have ended.
void onThreads(size_t n, size_t threads, const std::function<void(size_t)>& task);

// ---- A result computed ahead

// One result computed ahead (the ahead or idle lane) for a later caller, who takes it, waits for it, or gives up on it.
// What was not begun when the caller comes never runs: the caller computes its own (the same call, the same bits).
template <class T>
class Ahead {
 public:
  Ahead() = default;
  // Computes `compute` on `lane` of `group`; `deliver`, when given, hands the result over as soon as it is
  // computed (under the slot's lock, unless the caller gave up meanwhile) in place of keeping it here.
  Ahead(Group& group, std::function<T()> compute, std::function<void(T&&)> deliver = {}, Lane lane = Lane::Ahead)
      : shared_(std::make_shared<Shared>()) {
    shared_->deliver = std::move(deliver);
    shared_->task.emplace(group.run(lane, [s = shared_, compute = std::move(compute)] {
      {
        std::lock_guard<std::mutex> lock(s->mutex);
        if (s->gaveUp) return;
      }
      std::optional<T> result;
      try {
        result.emplace(compute());
      } catch (...) {
        // Nothing kept: the caller computes it again and meets the failure there, as it would without this.
      }
      std::lock_guard<std::mutex> lock(s->mutex);
      if (!result || s->gaveUp) return;
      if (s->deliver) {
        s->deliver(std::move(*result));
        s->delivered = true;
      } else {
        s->value = std::move(result);
      }
    }));
  }
  bool valid() const { return shared_ != nullptr; }

  // Take or wait: the result when computed, waiting for it when under way; nullopt when it was not begun (it
  // never runs then), failed, was handed over or taken before.
  std::optional<T> take() {
    if (!shared_) return std::nullopt;
    shared_->task->cancelOrWait();
    return takeValue();
  }
  // Take or give up: the result when computed; else nullopt, and a computation under way is left to end
  // unheard (its result is dropped; it never touches what `deliver` writes to after this).
  std::optional<T> takeOrGiveUp() {
    if (!shared_) return std::nullopt;
    shared_->task->cancel();
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->gaveUp = true;
    std::optional<T> out = std::move(shared_->value);
    shared_->value.reset();
    return out;
  }
  // Gives up on the result: true when it was not computed yet (nor handed over), and then never is; a computation
  // under way is left to end unheard.
  bool giveUp() {
    if (!shared_) return false;
    shared_->task->cancel();
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (shared_->gaveUp) return false;
    shared_->gaveUp = true;
    const bool lost = !shared_->delivered && !shared_->value;
    shared_->value.reset();
    return lost;
  }
  // Computed and handed over by `deliver`.
  bool delivered() const {
    if (!shared_) return false;
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->delivered;
  }
  // Not begun, or under way, and not given up.
  bool pending() const {
    if (!shared_) return false;
    {
      std::lock_guard<std::mutex> lock(shared_->mutex);
      if (shared_->gaveUp) return false;
    }
    return !shared_->task->ended();
  }
  // Cancels it when not begun, else waits for it; a result computed stays to be taken.
  void stop() {
    if (shared_) shared_->task->cancelOrWait();
  }
  // Waits for it when under way and runs it here when not begun (tests, benchmarks).
  void finish() {
    if (shared_) shared_->task->runOrWait();
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::optional<T> value;
    std::function<void(T&&)> deliver;
    bool gaveUp = false, delivered = false;
    std::optional<Task> task;
  };
  std::optional<T> takeValue() {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->gaveUp = true;
    std::optional<T> out = std::move(shared_->value);
    shared_->value.reset();
    return out;
  }
  std::shared_ptr<Shared> shared_;
};

// ---- The end of the process

// Once a command's work is done, before the process ends without its destructors (std::_Exit): no task ahead or
// idle begins any more and every worker runs at normal priority, so that no thread the process must end first
// waits for an idle processor.
void endWorkAhead();

// Tests: the scheduling policy of the calling thread is the idle one.
bool atIdlePriority();

}  // namespace sim::work
