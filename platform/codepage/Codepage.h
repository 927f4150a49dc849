#pragma once
// Conversions between UTF-8, the programs' own text, and code page 932 (Shift JIS as Windows
// writes it), which the lister's result files and the Shift JIS QR type need.

#include <cstddef>
#include <string>
#include <string_view>

namespace vy {

// One character read from UTF-8: its code point and the bytes it takes. `length` is 0 where no
// valid sequence begins: a trail byte, a byte that never leads, an overlong form, a surrogate, a
// value past U+10FFFF, or a sequence cut short. Each caller decides what stands for such bytes.
struct Utf8Char {
  char32_t code = 0;
  size_t length = 0;
};
// The character that begins at `at` (below text.size()).
Utf8Char decodeUtf8(std::string_view text, size_t at);
// Past a bad sequence that begins at `at`: past that byte and the trail bytes after it, as
// sanitizeUtf8 counts one maximal bad subpart.
size_t skipBadUtf8(std::string_view text, size_t at);
// Appends one code point as UTF-8 (no check: callers hand in scalar values).
void appendUtf8(std::string& out, char32_t c);
// The characters of a UTF-8 text, each bad subpart (as sanitizeUtf8 counts them) one U+FFFD.
std::u32string utf8ToCodePoints(std::string_view text);
// The first `count` characters of a UTF-8 text (as a driver's fixed-size name field keeps
// them), a bad subpart counting as one.
std::string_view firstUtf8Chars(std::string_view text, size_t count);

// The Shift_JIS code of each character of a UTF-8 text: a byte (ASCII, the half-width katakana
// of JIS X 0201) or a double-byte code (lead byte * 256 + trail byte) of JIS X 0208, each as code
// page 932 writes it. Windows' extensions of code page 932 (NEC's special characters, the NEC
// and IBM extension kanji such as U+9AD9, the user-defined area) and its substitutes (U+00A5 for
// 0x5C) are no Shift_JIS: a reader in another system reads them as other characters or none. A
// JIS X 0208 character in either common mapping is taken (U+FF5E and U+301C are both 0x8160).
// False at the first character that has no code, which `refused` then holds (U+FFFD for a bad
// UTF-8 sequence).
bool shiftJisCodes(std::string_view utf8, std::u16string& codes, char32_t& refused);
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
