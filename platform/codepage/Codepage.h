#pragma once
// Conversions between UTF-8, the programs' own text, and code page 932 (Shift JIS as Windows
// writes it), which the lister's result files and the Shift JIS QR type need.

#include <string>
#include <string_view>

namespace vy {

// Each character that code page 932 cannot hold becomes one "?"; the conversion never fails.
std::string utf8ToCp932(std::string_view utf8);
// Each byte sequence that is not code page 932 becomes one "?".
std::string cp932ToUtf8(std::string_view cp932);
// A conversion between any two encodings that iconv knows, with the same "?" rule.
std::string convertEncoding(std::string_view text, const char* from, const char* to);
// Invalid UTF-8 sequences replaced by U+FFFD, one per maximal bad subpart.
std::string sanitizeUtf8(std::string_view text);
// The same in place: a valid text is left as it is, without a copy.
void sanitizeUtf8InPlace(std::string& text);

}  // namespace vy

namespace vy {

// Code page 932 to UTF-8 for text read from a peer: each sequence that is not code page 932
// becomes U+FFFD, a lead byte and a valid trail byte counting as one sequence.
std::string decodeCp932(std::string_view cp932);

}  // namespace vy
