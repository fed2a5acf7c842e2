// However many processors the machine has, the driver never runs more threads than the processors it may use
// and two more, counted as the system lists them (/proc/PID/task) all through a run on a shared part: with every
// processor, and pinned to one as `taskset -c 0` pins it.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/driver_run.h"
#include "tests/support/testdata.h"

extern char** environ;

namespace {

// Threads of process `pid` now; 0 once it has gone.
int threadsOf(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return 0;
  int n = 0;
  while (const dirent* e = ::readdir(dir))
    if (e->d_name[0] != '.') ++n;
  ::closedir(dir);
  return n;
}

struct Counted {
  int status = -1;
  int most = 0;  // threads at the busiest moment seen
};

// The driver with `args` on the processors of `mask`, its threads counted every millisecond until it ends.
Counted runCounted(const std::vector<std::string>& args, const cpu_set_t& mask) {
  cpu_set_t was;
  sched_getaffinity(0, sizeof was, &was);
  sched_setaffinity(0, sizeof mask, &mask);  // the driver starts with it, as under taskset
  std::vector<std::string> all = {std::string(KELVANE_BINARY_DIR) + "/bin/kelvane-sim"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  Counted c;
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  sched_setaffinity(0, sizeof was, &was);
  if (spawned != 0) return c;
  // A hang guard far beyond the run's few seconds.
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  int status = 0;
  for (;;) {
    c.most = std::max(c.most, threadsOf(pid));
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return c;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  c.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return c;
}

TEST(ThreadCount, ARunNeverHasMoreThreadsThanItsProcessorsAndTwo) {
  cpu_set_t all;
  sched_getaffinity(0, sizeof all, &all);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int i = 0; i < CPU_SETSIZE; ++i)
    if (CPU_ISSET(i, &all)) {
      CPU_SET(i, &one);
      break;
    }
  const integration::TempFolder folder;
  const struct {
    const char* name;
    const cpu_set_t& mask;
  } cases[] = {{"every processor", all}, {"one processor", one}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const Counted c = runCounted({"run", kelvane_test::ctc02(), "--json", folder.file("tree.json")}, k.mask);
    EXPECT_TRUE(c.status == 0 || c.status == 3) << c.status;
    EXPECT_GT(c.most, 0);
    EXPECT_LE(c.most, CPU_COUNT(&k.mask) + 2);
  }
}

}  // namespace
