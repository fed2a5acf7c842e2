// The active setup as the rough agent sees it, the bodies of its models and the flat end mills it works with.
#include "core/rough/rough.h"
#include "core/shared/setup_context.h"
#include "core/shared/tool_library.h"
#include "core/shared/tool_read.h"
#include "core/shared/walk.h"

namespace kelvane::core::rough {

std::optional<CamContext> _rough_get_cam_context(const host::Ptr<host::Application>& app) {
  return active_setup_context(app);
}

std::vector<host::Ptr<host::BRepBody>> _rough_get_all_bodies(const host::Ptr<host::ObjectCollection>& models) {
  return bodies_of(models, false);
}

std::vector<host::Ptr<host::Tool>> _rough_get_all_flat_endmills(const host::Ptr<host::ToolLibrary>& toolLib) {
  return flat_end_mills(toolLib);
}

double _rough_get_tool_diameter_mm(const host::Ptr<host::Tool>& tool) { return read_tool_diameter(tool) * 10.0; }

}  // namespace kelvane::core::rough
