#include "core/core_module.h"

namespace core {

host::Ptr<host::URL> MachiningCore::_get_tool_library_url() const {
  // The path is used as stored: the host resolves it and refuses one that leaves the local library folder.
  if (ACTIVE_TOOL_LIB_PATH && !ACTIVE_TOOL_LIB_PATH->empty())
    return host::URL::create("toollibraryroot://Local/" + *ACTIVE_TOOL_LIB_PATH);
  return MILLING_LIB_URL;
}

}  // namespace core
