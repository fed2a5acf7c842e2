#include "host/sim/brep/costly_faces_ahead.h"

#include <atomic>
#include <memory>

#include "host/sim/brep/brep_entities.h"
#include "host/sim/speed_settings.h"
#include "host/sim/work_ahead.h"

namespace sim {

struct CostlyFacesAhead::Slot {
  const SimFace* face;
  work::Ahead<FaceBoxResult> box;
  work::Ahead<SimFace::MassProperties> mass;
};

unsigned CostlyFacesAhead::threads() { return aheadThreads(speed().threads.costlyFaces, SpeedSettings::kMachine); }

CostlyFacesAhead::CostlyFacesAhead(std::vector<const SimFace*> faces, const std::vector<bool>& measureBox,
                                   unsigned threads, work::Group* group) {
  if (threads == 0) return;  // nothing here: each face computes its own
  if (!group) {
    own_ = std::make_unique<work::Group>();
    group = own_.get();
  }
  std::vector<bool> boxes;
  for (size_t i = 0; i < faces.size(); ++i) {
    const SimFace* f = faces[i];
    if (!f || index_.count(f)) continue;
    index_.emplace(f, slots_.size());
    slots_.push_back(std::make_unique<Slot>(Slot{f, {}, {}}));
    boxes.push_back(i < measureBox.size() && measureBox[i]);
  }
  // Computed on a worker without touching the face, then kept for it unless its caller gave up meanwhile (the
  // caller then computes its own: the same call, the same bits). Every box first: a program asks them earlier,
  // and waits longer for each.
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (!boxes[i]) continue;
    const SimFace* f = slots_[i]->face;
    slots_[i]->box = work::Ahead<FaceBoxResult>(
        *group, [f] { return f->measureBox(); },
        [this, f](FaceBoxResult&& box) {
          f->keepBox(std::move(box));
          ++done_[0];
        },
        work::Lane::Idle);
  }
  for (auto& slot : slots_) {
    const SimFace* f = slot->face;
    slot->mass = work::Ahead<SimFace::MassProperties>(
        *group, [f] { return f->measureMassProperties(); },
        [this, f](SimFace::MassProperties&& mass) {
          f->keepMassProperties(mass);
          ++done_[1];
        },
        work::Lane::Idle);
  }
}

CostlyFacesAhead::~CostlyFacesAhead() {
  // Given up first, all of them, so that no job begins while this waits for those under way.
  for (auto& slot : slots_) {
    slot->box.giveUp();
    slot->mass.giveUp();
  }
  for (auto& slot : slots_) {
    slot->box.take();
    slot->mass.take();
  }
}

void CostlyFacesAhead::settle(const SimFace* face, Job job) {
  const auto it = index_.find(face);
  if (it == index_.end()) return;
  // One kept before is seen here: it was kept under the slot's lock. One not begun, or under way, is given up: the
  // caller never waits for a job that may run only on idle processors.
  Slot& slot = *slots_[it->second];
  if (job == Job::Box ? slot.box.giveUp() : slot.mass.giveUp()) ++taken_[at(job)];
}

bool CostlyFacesAhead::pending(const SimFace* face, Job job) const {
  const auto it = index_.find(face);
  if (it == index_.end()) return false;
  const Slot& slot = *slots_[it->second];
  return job == Job::Box ? slot.box.pending() : slot.mass.pending();
}

void CostlyFacesAhead::wait() {
  for (auto& slot : slots_) {
    slot->box.finish();
    slot->mass.finish();
  }
}

size_t CostlyFacesAhead::done(Job job) const { return done_[at(job)]; }

size_t CostlyFacesAhead::taken(Job job) const { return taken_[at(job)]; }

}  // namespace sim
