// A tool's parameters as the add-in sees them. The tools of one library opening read the parameters of the
// library's kept parse until one of them is written: that tool then takes parameters of its own (a copy of what
// it read) and keeps them, so a change through one opening never reaches another opening or the kept parse, and
// opening a library costs no copy of the tools nobody changes.
#pragma once

#include <memory>
#include <string>

#include "host/api/cam.h"
#include "host/sim/cam/cam_parameters.h"

namespace sim {

class ToolParameters : public host::CAMParameters, public std::enable_shared_from_this<ToolParameters> {
 public:
  // Parameters this tool owns already (a fresh parse).
  static std::shared_ptr<ToolParameters> owning(std::shared_ptr<SimParameters> params);
  // Parameters read from `shared` until the first write; nothing may write `shared` itself.
  static std::shared_ptr<ToolParameters> sharing(std::shared_ptr<SimParameters> shared);

  bool isValid() const override { return current().isValid(); }
  size_t count() const override { return current().count(); }
  host::Ptr<host::CAMParameter> item(size_t i) const override;
  host::Ptr<host::CAMParameter> itemByName(const std::string& name) const override;

  // ---- simulation side
  // The parameters as they stand now, for reading only.
  const SimParameters& current() const { return own_ ? *own_ : *shared_; }
  std::shared_ptr<SimParameters> currentSet() const { return own_ ? own_ : shared_; }
  // The tool's own parameters, copied from the shared ones on the first call.
  SimParameters& writable();

 private:
  ToolParameters() = default;
  std::shared_ptr<SimParameters> shared_;
  std::shared_ptr<SimParameters> own_;
};

}  // namespace sim
