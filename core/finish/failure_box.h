// How both agents report the failure that ended them.
#pragma once

#include <string>

#include "host/api/core.h"
#include "host/api/loader.h"

namespace kelvane::core::finish::detail {

// Inside a catch block: one message box with `prefix` and the formatted trace, when there is a user interface.
// Nothing escapes, whatever the message box does: the run's next step follows.
inline void show_failure(const host::Ptr<host::UserInterface>& ui, const std::string& prefix) noexcept {
  try {
    if (ui) ui->messageBox(prefix + host::format_trace());
  } catch (...) {
    // A message box that fails cannot report itself: the failure it was to show is dropped.
  }
}

}  // namespace kelvane::core::finish::detail
