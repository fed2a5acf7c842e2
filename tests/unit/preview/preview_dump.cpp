// Kept apart from machining_core's own headers: the run's JSON records have their own copy of some names.
#include "preview_dump.h"

#include "core/run_inputs_json.h"

using namespace kelvane;

namespace preview_test {
std::string dump(const core::PreviewData& data) { return core::json_io::to_json(data).dump(); }
}  // namespace preview_test
