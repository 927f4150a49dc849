#pragma once
// EAN-13/EAN-8 (barcode type JAN) and UPC-A/UPC-E encoders, and the conversions between the
// UPC-A and UPC-E forms of a number. The input never carries the check digit: it is always
// computed and added. Patterns are written one digit per module (1 bar, 0 space).

#include <string>
#include <string_view>

#include "uBarPattern.h"

namespace vy {

RBarEncoding EncodeJAN(const RBarInput& in);
RBarEncoding EncodeUPC(const RBarInput& in);

// 7-digit UPC-E (number system 0) to its 11-digit UPC-A form, without check digit; empty when
// the text is no such number.
std::string ConvertUPCEToA(std::string_view upce);
// 11-digit UPC-A (number system 0) to its 7-digit UPC-E form; empty when it has none.
std::string ConvertUPCAToE(std::string_view upca);

}  // namespace vy
