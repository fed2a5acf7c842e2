// Work begun on a thread of its own once the bodies exist, for a later call to take over: the setup's silhouette
// and its bodies' ray tables are made while the add-in starts and surveys the part. Such work only reads shapes
// that nothing writes to meanwhile: it starts only on settled bodies (SimBody::settle made every write their reads
// would make), and a later write (meshing) goes through SimBody::beginWrite, which waits for it first. Internal to
// host/sim.
#pragma once

#include <functional>

namespace sim {

// Runs `work` on a thread of its own; false when no thread could be had (then nothing runs). `work` must not
// throw and must hand its result over by itself (a promise), touching no object that may end before it does.
bool runAhead(std::function<void()> work);

// Returns when every piece of work begun by runAhead is done.
void waitForWorkAhead();

// How many threads a kind of work ahead runs on: `set` when a test has set it (anything but `unset`), else one
// fewer than the machine's processors, at most `most`, and none on a single processor.
unsigned aheadThreads(unsigned set, unsigned unset, unsigned most);

}  // namespace sim
