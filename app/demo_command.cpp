// kelvane-sim demo: the default job of `make demo`: the add-in's panel, then the main job on each sample part:
// the plate (2.5D features) and the mould (3D surfaces beside a pocket and holes).
#include <iostream>

#include "app/driver.h"

namespace driver {

int run_demo(const Args& args) {
  int status = run_start(args);
  // Failure messages at start-up (an add-in folder without its command layer) leave the runs to tell whether
  // the add-in still programs the parts.
  if (status != kExitClean && status != kExitCompletedWithFailures) return status;
  int worst = status;
  for (const char* part : {KELVANE_SAMPLE_PART, KELVANE_SAMPLE_MOULD}) {
    std::cout << "\n";
    Args withPart = args;
    withPart.push_back(part);
    status = run_run(withPart);
    if (status == kExitNotCompleted) return status;
    if (status != kExitClean) worst = status;
  }
  return worst;
}

}  // namespace driver
