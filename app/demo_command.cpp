// kelvane-sim demo: the default job of `make demo`: the add-in's panel, then the main job on the sample part.
#include <iostream>

#include "app/driver.h"

namespace driver {

int run_demo(const Args& args) {
  int status = run_start(args);
  if (status != 0) return status;
  std::cout << "\n";
  return run_run(args);
}

}  // namespace driver
