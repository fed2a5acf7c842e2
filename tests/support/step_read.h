#pragma once
// A STEP part read as the host reads it, returned once the reader's own model is taken down. The kernel's reference
// counts are not instrumented: a design dropped while that model still went down on its thread would look to
// ThreadSanitizer like a race between the two releases of the shapes they share.
#include <string>

#include "host/sim/brep/brep_document.h"

namespace support {

inline host::Ptr<sim::SimDesign> read_step(const std::string& path, const sim::StepReadOptions& options = {}) {
  auto design = sim::readStepDesign(path, options);
  sim::waitForStepReader();
  return design;
}

}  // namespace support
