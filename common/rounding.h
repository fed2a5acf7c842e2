// Rounding to a number of decimals, as group keys, heights in mm and tool display names need it.
#pragma once

namespace kelvane {

// The double nearest to `value` rounded to `ndigits` decimals (ndigits >= 0), ties to even decided on the
// exact binary value: 2.675 rounds to 2.67 (it is stored below the tie), 0.125 to 0.12, 2.5 to 2.0.
// Non-finite values come back unchanged, and so does every value when ndigits exceeds what a double holds.
// A negative ndigits counts as 0.
double round_half_even(double value, int ndigits);

}  // namespace kelvane
