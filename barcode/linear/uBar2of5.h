#pragma once
// The numeric two-width 2-of-5 codes: interleaved (ITF), industrial (CTF), IATA, matrix and
// NEC 2 of 5. Wide elements are written two modules wide; the drawing widens them by the
// element ratio. All take digits only and the modulo-10 check digit (weights 3, 1 from the
// right): ITF, industrial, matrix and NEC when `cd` is on, IATA always.

#include "uBarPattern.h"

namespace vy {

// Symbol: the encoded digits, a leading 0 (making pairs) and the check digit included.
RBarEncoding EncodeITF(const RBarInput& in);
// Symbol: the digits and the check digit when one was added.
RBarEncoding EncodeCTF(const RBarInput& in);
RBarEncoding EncodeIATA(const RBarInput& in);
RBarEncoding EncodeMATRIX(const RBarInput& in);
RBarEncoding EncodeNEC(const RBarInput& in);

}  // namespace vy
