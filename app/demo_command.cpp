// kelvane-sim demo: the default job of `make demo`.
#include "app/driver.h"

namespace driver {

int run_demo(const Args& args) { return run_start(args); }

}  // namespace driver
