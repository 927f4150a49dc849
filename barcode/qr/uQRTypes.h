#pragma once
// The arrays that the units of the QR encoder pass between them: codewords as integers (the
// field's tables and polynomials) and as bytes (blocks of data and error-correction codewords).

#include <cstdint>
#include <vector>

namespace vy {

using TIntegerArray = std::vector<int>;
using TByteArray = std::vector<uint8_t>;

}  // namespace vy
