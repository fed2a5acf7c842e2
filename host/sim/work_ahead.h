// Work begun ahead once the bodies exist, for a later call to take over: the setup's silhouette, the models' mesh
// and the bodies' ray tables are made while the add-in starts and surveys the part. Such work only reads shapes
// that nothing writes to meanwhile: it starts only on settled bodies (SimBody::settle made every write their reads
// would make), and a later write (meshing) goes through SimBody::beginWrite, which stops it first. Internal to
// host/sim.
#pragma once

#include <functional>

#include "host/sim/work_pool.h"

namespace sim {

// Queues `work` on the pool's ahead lane with the other work ahead that reads several bodies. `work` must hand its
// result over by itself (a promise), touch no object that may end before it does, and release what it holds
// when it is dropped unrun (a body's reader, SimBody::ReadersAhead): whoever needs the result runs it or waits
// for it through the task (Task::runOrWait), or finds its promise broken and computes its own.
work::Task runAhead(std::function<void()> work);

// The group that work is queued in: a result of it is a work::Ahead there.
work::Group& readsAhead();

// Waits until that work is done, doing here what no worker has begun (benchmarks).
void waitForWorkAhead();

// Stops that work: what has not begun is dropped (those who ask compute it), what is under way is waited for.
void stopWorkAhead();

// How many threads a kind of work ahead may use: `set` when a test has set it (anything but `unset`), else the
// pool's workers (none on a single processor).
unsigned aheadThreads(unsigned set, unsigned unset);

}  // namespace sim
