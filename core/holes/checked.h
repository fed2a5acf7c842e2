// Host handles the hole agents must not follow when null: a null one is a host failure of the call.
#pragma once

#include <string>

#include "host/api/core.h"

namespace core::holes::detail {

template <class T>
host::Ptr<T> need(host::Ptr<T> p, const char* what) {
  if (!p) throw host::HostError(std::string("the host gave no ") + what);
  return p;
}

}  // namespace core::holes::detail
