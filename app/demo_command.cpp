// kelvane-sim demo: the default job of `make demo`.
#include <iostream>

#include "app/driver.h"

namespace driver {

int run_demo(const Args& args) {
  int status = run_start(args);
  if (status != 0) return status;
  std::cout << "\n";
  return run_inspect({});
}

}  // namespace driver
