#pragma once
// Code 128 in a token syntax that names every symbol character: the encoder never picks code
// sets itself, it starts in the set of `startChar` (A, B or C; D means A) and changes set only
// where the data says "<SHIFT>" or "<CODEx>". "<NAME>" writes a control or function character
// (any case), "<<" a "<", ">c" the character c; in set C two digits make one character. The
// check character is always added.

#include <string>
#include <string_view>

#include "uBarPattern.h"

namespace vy {

enum class TCode128Set { A, B, C };

RBarEncoding EncodeCODE128(const RBarInput& in);

// The first value 0 to 102 whose text in `set` is `token` (case counts); -1 when none.
int FindCode128Value(TCode128Set set, std::string_view token);

// `text` without its "<SHIFT>", "<CODEA>", "<CODEB>" and "<CODEC>" tokens, as written.
std::string StripSetTokens(std::string_view text);

}  // namespace vy
