// A host object the next step needs: a missing one is a failure of that step (HostError naming what is
// missing), so that a gap in the host's answers fails the caller's guard and never dereferences null.
#pragma once

#include <string>

#include "host/api/core.h"

namespace kelvane {

template <class T>
host::Ptr<T> require(host::Ptr<T> p, const char* what) {
  if (!p) throw host::HostError(std::string("the host gave no ") + what);
  return p;
}

}  // namespace kelvane
