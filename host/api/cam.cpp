/*
 * Holds one shared manager slot that install overwrites and get copies.
 */
#include "host/api/cam.h"

namespace host {

namespace {
// Constructed on first call, so initialisation order across files cannot matter.
Ptr<CAMManager>& installedManager() {
  static Ptr<CAMManager> manager;
  return manager;
}
}  // namespace

Ptr<CAMManager> CAMManager::get() { return installedManager(); }
void CAMManager::install(Ptr<CAMManager> manager) { installedManager() = std::move(manager); }

}  // namespace host
