// The simulated host answers its slowest queries (point-in-face tests on faces with many loops, boxes, tool
// libraries) through kept results and shortcuts that give the same answers as the plain computation. Setting
// KELVANE_SIM_REFERENCE=1 in the environment (or calling setFastPaths(false)) turns them off, so a test can run
// a part both ways in one build and compare the results.
#pragma once

namespace sim {

bool fastPaths();
// Bodies built or libraries opened after the call follow the new setting.
void setFastPaths(bool on);

}  // namespace sim
