#pragma once
// Code 39, Code 93 and NW7 (Codabar) encoders. Code 39 and NW7 are two-width codes: their
// wide elements are written two modules wide and the drawing widens them by the element
// ratio. Code 93 is written at its exact module widths.

#include "uBarPattern.h"

namespace vy {

// Characters of the Code 39 set "0-9A-Z-. $/+%"; `cd` adds the modulo-43 check character.
// Symbol: "*", the data, the check character, "*".
RBarEncoding EncodeCODE39(const RBarInput& in);

// Characters of "0123456789-$:/.+ABCD" between `startChar` and `stopChar`; `cd` adds the
// modulo-16 check character. Symbol: start, data, check character, stop.
RBarEncoding EncodeNW7(const RBarInput& in);

// The Code 39 set plus the four shift characters written "<$>", "<%>", "</>" and "<+>"; both
// check characters always. Symbol: "(", the data as written, C and K, ")".
RBarEncoding EncodeCODE93(const RBarInput& in);

}  // namespace vy
