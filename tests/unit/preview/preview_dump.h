// The preview as JSON text, for failure messages.
#pragma once

#include <string>

#include "core/preview_data.h"

namespace preview_test {
std::string dump(const kelvane::core::PreviewData& data);
}  // namespace preview_test
