// Numbers as PDF content and messages write them.
#pragma once

#include <string>

namespace ferolin {

// A number for PDF content or messages: at most four decimals, a decimal point whatever the
// locale, no exponent, no trailing zeros ("0.5", "340").
std::string pdf_number(double value);

}  // namespace ferolin
