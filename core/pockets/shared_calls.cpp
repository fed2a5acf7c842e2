// Pending the shared helpers: no feeds, no heights, lookup by display name.
#include "core/pockets/shared_calls.h"

#include "common/number_text.h"
#include "core/pockets/tool_read.h"

namespace core::pockets {

void apply_milling_feeds(MachiningCore&, const host::Ptr<host::OperationInput>&, const host::Ptr<host::Tool>&) {}
void apply_heights(MachiningCore&, const host::Ptr<host::CAMParameters>&) {}
host::Ptr<host::Tool> find_tool_by_name(const std::vector<host::Ptr<host::Tool>>& tools, const std::string& name) {
  if (name.empty()) return nullptr;
  for (const auto& t : tools) {
    const double d = read_tool_diameter(t);
    if (d > 0 && "D" + kelvane::fixed_text(d * 10.0, 1) + "mm" == name) return t;
  }
  return nullptr;
}

}  // namespace core::pockets
