// The one simulated host of a benchmark program (a process holds one), with the add-in folder on its search path
// and the sample tool libraries installed.
#pragma once

#include "host/sim/cam/cam_tools.h"
#include "host/sim/sim_host.h"

namespace bench {

inline sim::SimHost& simHost() {
  static sim::SimHost* host = [] {
    auto* h = new sim::SimHost();
    h->loader().appendPath(h->addinDir());
    sim::installSampleLibraries(h->appData());
    return h;
  }();
  return *host;
}

}  // namespace bench
