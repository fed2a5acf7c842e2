// A host object the next step needs: a missing one is a failure of that step, never a null dereference.
#pragma once

#include <string>

#include "host/api/core.h"

namespace chain_drill {

template <class T>
host::Ptr<T> must(host::Ptr<T> object, const char* what) {
  if (!object) throw host::HostError(std::string("the host gave no ") + what);
  return object;
}

}  // namespace chain_drill
