/*
 * Writes doubles as short fixed-point decimals.
 */
#include "ferolin/base/numbers.h"

#include <charconv>
#include <cmath>

namespace ferolin {

std::string pdf_number(double value) {
    // Values that would round to zero become 0, so that no "-0" is written.
    if (std::abs(value) < 0.00005) value = 0;
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    std::string text(buffer, result.ptr);
    // "340.0000" becomes "340." here.
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text;
}

}  // namespace ferolin
