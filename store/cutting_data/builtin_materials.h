// The built-in material presets of cutting_data.
#pragma once

#include "common/json_text.h"

namespace kelvane::cutting_data {

// A new table of the 28 built-in presets in their order.
kelvane::ordered_json builtin_material_table();

}  // namespace kelvane::cutting_data
