// The through-pocket tool rules over bare diameters (cm), so that they can be checked without a library.
#pragma once

#include <optional>
#include <vector>

namespace kelvane::core::pockets {

// Largest diameter below half the width; else the smallest of the list (first of equals).
std::optional<size_t> select_through_rough_index(const std::vector<double>& diameters, double min_width);
// Rounded corners: the largest tool whose radius fits the corner radius, else the smallest. Sharp corners: the
// largest of at most 3.0 cm that is narrower than the width; absent when none is.
std::optional<size_t> select_through_finish_index(const std::vector<double>& diameters, double min_r, double min_width);

}  // namespace kelvane::core::pockets
