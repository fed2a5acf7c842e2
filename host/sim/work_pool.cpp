#include "host/sim/work_pool.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace sim::work {

struct Task::State {
  std::function<void()> work;
  Lane lane = Lane::Urgent;
  std::shared_ptr<GroupState> group;
  enum class Step { Queued, Running, Ended } step = Step::Queued;
  struct Worker* runner = nullptr;  // the worker running it; null when queued, ended, or run by a caller
};

struct GroupState {
  std::vector<std::shared_ptr<Task::State>> live;  // queued or running
  std::exception_ptr error;
  bool stopping = false;
};

struct Worker {
  std::thread thread;
  pthread_t handle{};
  bool idlePriority = false;
  bool quit = false;
};

namespace {

using Step = Task::State::Step;

thread_local std::shared_ptr<Task::State> running_here;

// Runs a task's work in this thread; what it lets out is kept for whoever waits for its group.
std::exception_ptr call(const std::shared_ptr<Task::State>& t, std::function<void()>& work) {
  std::shared_ptr<Task::State> outer = std::exchange(running_here, t);
  std::exception_ptr error;
  try {
    work();
  } catch (...) {
    error = std::current_exception();  // thrown again by the group's wait
  }
  running_here = std::move(outer);
  return error;
}

unsigned affinityProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

// Whether a thread that lowered its priority may raise it again: the kernel lets a thread leave the idle policy
// only as far as it may lower its nice value (RLIMIT_NICE, or the privilege to). Asked of a nice value one step
// down and back, which leaves the thread as it was when it may, and one step lower (harmless) when it may not.
bool mayRaiseAgain() {
  const pid_t tid = static_cast<pid_t>(::syscall(SYS_gettid));
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  if (errno != 0 || nice >= 19) return false;
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice + 1) != 0) return false;
  return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0;
}

void setIdlePriority(pthread_t thread, bool idle) {
  sched_param none{};
  none.sched_priority = 0;
  pthread_setschedparam(thread, idle ? SCHED_IDLE : SCHED_OTHER, &none);  // refused: it keeps the one it has
}

class Pool {
 public:
  static Pool& instance() {
    // Never destroyed: the end of the process stops it (atexit), and static destructors after that still queue
    // urgent tasks, which their callers then run.
    static Pool* pool = [] {
      auto* p = new Pool;
      std::atexit([] { Pool::instance().shutDown(); });
      return p;
    }();
    return *pool;
  }

  unsigned size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<unsigned>(workers_.size());
  }

  void resize(unsigned wanted) {
    std::vector<std::unique_ptr<Worker>> leaving;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      wanted_ = wanted == kDefault ? affinityProcessors() - 1 : wanted;
      if (closed_) return;
      while (workers_.size() > wanted_) {
        workers_.back()->quit = true;
        leaving.push_back(std::move(workers_.back()));
        workers_.pop_back();
      }
      startWorkers();
    }
    ready_.notify_all();
    for (auto& w : leaving) w->thread.join();
  }

  Task run(const std::shared_ptr<GroupState>& group, Lane lane, std::function<void()> work) {
    auto t = std::make_shared<Task::State>();
    t->work = std::move(work);
    t->lane = lane;
    t->group = group;
    std::function<void()> dropped;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (lane != Lane::Urgent && aheadEnded_) {
        t->step = Step::Ended;
        dropped = std::move(t->work);
      } else {
        group->live.push_back(t);
        lanes_[index(lane)].push_back(t);
      }
    }
    if (!dropped) ready_.notify_one();
    return Task(t);
  }

  bool cancel(const std::shared_ptr<Task::State>& t) {
    std::function<void()> dropped;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (t->step != Step::Queued) return false;
      dropped = end(t);
    }
    changed_.notify_all();
    return true;
  }

  void runOrWait(const std::shared_ptr<Task::State>& t, bool run) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (t->step == Step::Queued) {
      if (run) {
        runHere(t, lock);
      } else {
        std::function<void()> dropped = end(t);
        lock.unlock();
        changed_.notify_all();
      }
      return;
    }
    while (t->step == Step::Running) {
      raise(*t);
      changed_.wait(lock);
    }
  }

  bool begun(const std::shared_ptr<Task::State>& t) {
    std::lock_guard<std::mutex> lock(mutex_);
    return t->step != Step::Queued;
  }
  bool ended(const std::shared_ptr<Task::State>& t) {
    std::lock_guard<std::mutex> lock(mutex_);
    return t->step == Step::Ended;
  }

  void wait(GroupState& g) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      auto queued = std::find_if(g.live.begin(), g.live.end(), [](const auto& t) { return t->step == Step::Queued; });
      if (queued != g.live.end()) {
        runHere(std::shared_ptr<Task::State>(*queued), lock);
        continue;
      }
      if (g.live.empty()) break;
      for (const auto& t : g.live) raise(*t);
      changed_.wait(lock);
    }
    if (std::exception_ptr e = std::exchange(g.error, nullptr)) {
      lock.unlock();
      std::rethrow_exception(e);
    }
  }

  void stop(GroupState& g) {
    std::vector<std::function<void()>> dropped;
    std::unique_lock<std::mutex> lock(mutex_);
    g.stopping = true;
    for (size_t i = 0; i < g.live.size();) {
      if (g.live[i]->step == Step::Queued) {
        dropped.push_back(end(std::shared_ptr<Task::State>(g.live[i])));
      } else {
        ++i;
      }
    }
    changed_.notify_all();
    while (!g.live.empty()) {
      for (const auto& t : g.live) raise(*t);
      changed_.wait(lock);
    }
    g.stopping = false;
    g.error = nullptr;
    lock.unlock();
    dropped.clear();
  }

  bool stopping(const GroupState& g) {
    std::lock_guard<std::mutex> lock(mutex_);
    return g.stopping;
  }
  size_t pending(const GroupState& g) {
    std::lock_guard<std::mutex> lock(mutex_);
    return g.live.size();
  }

  void endWorkAhead() {
    std::lock_guard<std::mutex> lock(mutex_);
    aheadEnded_ = true;
    for (auto& w : workers_)
      if (w->idlePriority) {
        setIdlePriority(w->handle, false);
        w->idlePriority = false;
      }
  }

 private:
  Pool() : wanted_(affinityProcessors() - 1) {}

  static size_t index(Lane lane) { return lane == Lane::Urgent ? 0 : lane == Lane::Ahead ? 1 : 2; }

  // At the end of the process: the tasks ahead not begun are dropped (what they hold goes now), those under way
  // and the urgent ones end, and the workers with them.
  void shutDown() {
    std::vector<std::function<void()>> dropped;
    std::vector<std::unique_ptr<Worker>> leaving;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      closed_ = aheadEnded_ = true;
      for (size_t lane : {1, 2}) {
        const auto queued = std::move(lanes_[lane]);
        lanes_[lane].clear();
        for (auto& t : queued)
          if (t->step == Step::Queued) dropped.push_back(end(t));
      }
      for (auto& w : workers_) w->quit = true;
      leaving = std::move(workers_);
      workers_.clear();
    }
    ready_.notify_all();
    changed_.notify_all();
    for (auto& w : leaving) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (w->idlePriority) setIdlePriority(w->handle, false);
        w->idlePriority = false;
      }
      w->thread.join();
    }
    dropped.clear();
  }

  // Under the lock.
  void startWorkers() {
    while (workers_.size() < wanted_) {
      auto w = std::make_unique<Worker>();
      Worker* at = w.get();
      try {
        w->thread = std::thread([this, at] { work(*at); });
      } catch (const std::system_error&) {
        wanted_ = static_cast<unsigned>(workers_.size());  // no more threads to be had: callers run the rest
        return;
      }
      w->handle = w->thread.native_handle();
      workers_.push_back(std::move(w));
    }
  }

  // Under the lock: the task leaves its group and lane for good; returns its work, to be destroyed unlocked.
  std::function<void()> end(const std::shared_ptr<Task::State>& t) {
    if (t->step == Step::Queued) leftInLane(index(t->lane));
    t->step = Step::Ended;
    t->runner = nullptr;
    auto& live = t->group->live;
    live.erase(std::remove(live.begin(), live.end(), t), live.end());
    return std::move(t->work);
  }

  // Under the lock: a task that leaves its lane before its turn stays there until a worker passes it, or until
  // such tasks make up most of the lane (with no worker, no one passes them).
  void leftInLane(size_t lane) {
    if (++stale_[lane] < 64 || stale_[lane] * 2 < lanes_[lane].size()) return;
    std::erase_if(lanes_[lane], [](const auto& t) { return t->step != Step::Queued; });
    stale_[lane] = 0;
  }

  // Under the lock: a waiter needs the task's result now.
  void raise(const Task::State& t) {
    if (t.step != Step::Running || !t.runner || !t.runner->idlePriority) return;
    setIdlePriority(t.runner->handle, false);
    t.runner->idlePriority = false;
  }

  // Under the lock, which it releases while the task runs.
  void runHere(const std::shared_ptr<Task::State>& t, std::unique_lock<std::mutex>& lock) {
    t->step = Step::Running;
    std::function<void()> work = std::move(t->work);
    lock.unlock();
    std::exception_ptr error = call(t, work);
    work = nullptr;
    lock.lock();
    finish(t, error);
  }

  // Under the lock.
  void finish(const std::shared_ptr<Task::State>& t, std::exception_ptr error) {
    if (error && !t->group->error) t->group->error = error;
    end(t);
    changed_.notify_all();
  }

  // Under the lock: the next task a worker takes, urgent ones first.
  std::shared_ptr<Task::State> next() {
    for (auto& lane : lanes_) {
      if (&lane != &lanes_[0] && aheadEnded_) break;
      while (!lane.empty()) {
        auto t = std::move(lane.front());
        lane.pop_front();
        if (t->step == Step::Queued) return t;
        size_t& stale = stale_[static_cast<size_t>(&lane - lanes_)];
        if (stale > 0) --stale;
      }
    }
    return nullptr;
  }

  void work(Worker& self) {
    bool checked = false;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      std::shared_ptr<Task::State> t;
      ready_.wait(lock, [&] { return self.quit || (t = next()); });
      if (self.quit) break;
      if (!checked) {
        checked = true;
        if (!canRaise_) canRaise_ = mayRaiseAgain();
      }
      t->step = Step::Running;
      t->runner = &self;
      const bool idle = t->lane == Lane::Idle && *canRaise_;
      if (idle != self.idlePriority) {
        setIdlePriority(self.handle, idle);
        self.idlePriority = idle;
      }
      runHere(t, lock);
      // A worker waits for its next task at normal priority: nothing holds the end of the process then.
      if (self.idlePriority && lanes_[0].empty() && lanes_[1].empty() && (lanes_[2].empty() || aheadEnded_)) {
        setIdlePriority(self.handle, false);
        self.idlePriority = false;
      }
    }
    if (self.idlePriority) setIdlePriority(self.handle, false);
    self.idlePriority = false;
  }

  std::mutex mutex_;
  std::condition_variable ready_;    // a task queued, or a worker told to quit
  std::condition_variable changed_;  // a task ended or was dropped
  std::deque<std::shared_ptr<Task::State>> lanes_[3];
  size_t stale_[3] = {0, 0, 0};  // ended tasks still in each lane
  std::vector<std::unique_ptr<Worker>> workers_;
  unsigned wanted_;
  std::optional<bool> canRaise_;
  bool aheadEnded_ = false, closed_ = false;
  bool started_ = false;

 public:
  // Under the lock: the workers start with the first task, not with the process.
  void ensureStarted() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (started_ || closed_) return;
    started_ = true;
    startWorkers();
  }
};

}  // namespace

unsigned processors() { return affinityProcessors(); }

unsigned workers() {
  Pool& pool = Pool::instance();
  pool.ensureStarted();
  return pool.size();
}

void setWorkers(unsigned n) {
  Pool& pool = Pool::instance();
  pool.ensureStarted();
  pool.resize(n);
}

Task currentTask() { return Task(running_here); }

bool Task::cancel() { return state_ && Pool::instance().cancel(state_); }
void Task::runOrWait() {
  if (state_) Pool::instance().runOrWait(state_, true);
}
void Task::cancelOrWait() {
  if (state_) Pool::instance().runOrWait(state_, false);
}
bool Task::begun() const { return !state_ || Pool::instance().begun(state_); }
bool Task::ended() const { return !state_ || Pool::instance().ended(state_); }

Group::Group() : state_(std::make_shared<GroupState>()) {}
Group::~Group() { stop(); }

Task Group::run(Lane lane, std::function<void()> work) {
  Pool& pool = Pool::instance();
  pool.ensureStarted();
  return pool.run(state_, lane, std::move(work));
}
void Group::wait() { Pool::instance().wait(*state_); }
void Group::stop() { Pool::instance().stop(*state_); }
bool Group::stopRequested() const { return Pool::instance().stopping(*state_); }
size_t Group::pending() const { return Pool::instance().pending(*state_); }

void onThreads(size_t n, size_t threads, const std::function<void(size_t)>& task) {
  std::vector<std::exception_ptr> errors(n);
  std::atomic<size_t> next{0};
  auto share = [&] {
    for (size_t i; (i = next++) < n;) {
      try {
        task(i);
      } catch (...) {
        errors[i] = std::current_exception();  // thrown again below, in index order
      }
    }
  };
  threads = std::max<size_t>(1, std::min(threads, n));
  if (threads > 1) {
    Group helpers;
    for (size_t t = 1; t < threads; ++t) helpers.run(Lane::Urgent, share);
    share();
    helpers.wait();
  } else {
    share();
  }
  for (const auto& e : errors)
    if (e) std::rethrow_exception(e);
}

void endWorkAhead() { Pool::instance().endWorkAhead(); }

bool atIdlePriority() {
  int policy = 0;
  sched_param param{};
  return pthread_getschedparam(pthread_self(), &policy, &param) == 0 && policy == SCHED_IDLE;
}

}  // namespace sim::work
