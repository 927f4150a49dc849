/*
 * Converts text between UTF-8 and other encodings, code page 932 above all. decodeUtf8 and
 * skipBadUtf8 form the base: a loop asks the first for a character and, when its length is 0,
 * moves on with the second. The iconv conversions share convertAll, which puts a replacement where
 * iconv stops and then resumes. shiftJisCodes instead goes character by character and gives up at
 * the first one it cannot take.
 */
#include "Codepage.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iconv.h>
#include <optional>

namespace vy {

// The lead byte fixes the length, then the trail bytes are folded in six bits at a time. For C3 A9
// the lead leaves 3, and 3 << 6 | 0x29 gives U+00E9. The caller must keep `at` below text.size(),
// since the lead is read before any length check.
Utf8Char decodeUtf8(std::string_view text, size_t at) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  // C0, C1 and F5 to FF fall through to 0: the first two could only begin overlong forms, the
  // others only values past U+10FFFF.
  const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                       : 0;
  // Checked before the trail bytes are read, so a sequence cut short at the end of the text is
  // never read past it.
  if (length == 0 || length > text.size() - at) return {};
  char32_t code = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) return {};
    code = (code << 6) | (byte(at + k) & 0x3F);
  }
  // Indexed by length: the least code point that needs that many bytes. E0 80 80 decodes to 0,
  // below 0x800, and is refused as overlong.
  static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  return {code, length};
}

size_t skipBadUtf8(std::string_view text, size_t at) {
  // The first step is unconditional, so a caller's loop moves on even when the bad byte is itself
  // a trail byte.
  ++at;
  while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  return at;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::u32string utf8ToCodePoints(std::string_view text) {
  std::u32string out;
  // A character takes at least one byte, so the byte count is an upper bound and the string does
  // not grow again.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const Utf8Char c = decodeUtf8(text, i);
    if (c.length) {
      out.push_back(c.code);
      i += c.length;
    } else {
      out.push_back(0xFFFD);
      i = skipBadUtf8(text, i);
    }
  }
  return out;
}

// The result is a view into `text` and lives no longer than its bytes. It ends between characters,
// so a valid sequence is not cut in half.
std::string_view firstUtf8Chars(std::string_view text, size_t count) {
  size_t i = 0;
  for (size_t n = 0; n < count && i < text.size(); ++n) {
    const size_t length = decodeUtf8(text, i).length;
    i = length ? i + length : skipBadUtf8(text, i);
  }
  return text.substr(0, i);
}

std::string sanitizeUtf8(std::string_view text) {
  std::string out;
  // A starting size only: a single bad byte grows to the three bytes of U+FFFD.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t n = decodeUtf8(text, i).length;
    if (n) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      i = skipBadUtf8(text, i);
    }
  }
  return out;
}

void sanitizeUtf8InPlace(std::string& text) {
  for (size_t i = 0; i < text.size();) {
    // ASCII bytes are passed over without a call to decodeUtf8.
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t n = decodeUtf8(text, i).length;
    if (!n) {
      // The first bad sequence sends the whole text through the copying version, which builds a
      // separate string before `text` is overwritten.
      text = sanitizeUtf8(text);
      return;
    }
    i += n;
  }
}

namespace {

// Runs iconv over the whole text. Where it stops at an unmappable character or a broken
// sequence, `replacement` stands for the `skipLength(position)` bytes there, and the conversion
// goes on after them.
template <typename SkipLength>
std::string convertAll(iconv_t cd, std::string_view text, std::string_view replacement,
                       SkipLength skipLength) {
  std::string out;
  char buffer[4096];
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    // With E2BIG the buffer was merely full: its bytes are already in `out`, and the next round
    // goes on from where `in` now points.
    if (rc != static_cast<size_t>(-1) || errno == E2BIG) continue;
    // At least one byte is skipped, so the loop ends even where skipLength returns 0, as
    // decodeUtf8 does for a bad sequence. The upper bound keeps inLeft from wrapping below zero.
    size_t skip = std::clamp<size_t>(skipLength(static_cast<size_t>(in - text.data())), 1, inLeft);
    out += replacement;
    in += skip;
    inLeft -= skip;
    // Puts the descriptor back in its initial state, so the text after the gap is not read in the
    // state the failed call left.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  char* outPtr = buffer;
  size_t outLeft = sizeof buffer;
  // A call without input writes out what the target encoding still needs at its end, such as a
  // closing shift sequence.
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  out.append(buffer, static_cast<size_t>(outPtr - buffer));
  iconv_close(cd);
  return out;
}

}  // namespace

std::string convertEncoding(std::string_view text, const char* from, const char* to) {
  iconv_t cd = iconv_open(to, from);
  // An encoding name that iconv does not know leaves the text unconverted, and the caller gets no
  // sign of it.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  const bool fromUtf8 = std::string_view(from) == "UTF-8";
  // One "?" for each character: a whole UTF-8 sequence, or one byte of anything else.
  return convertAll(cd, text, "?",
                    [&](size_t at) { return fromUtf8 ? decodeUtf8(text, at).length : 1; });
}

namespace {

// One conversion of a whole (short) text; nullopt when iconv cannot convert all of it.
std::optional<std::string> convertExactly(iconv_t cd, std::string_view text) {
  // Enough for the single characters handed in here; a longer result would not fit and would count
  // as a failure.
  char buffer[16];
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* out = buffer;
  size_t outLeft = sizeof buffer;
  // The same descriptor serves many characters, so what an earlier failure left behind is cleared
  // first.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) || inLeft != 0)
    return std::nullopt;
  return std::string(buffer, static_cast<size_t>(out - buffer));
}

// Owns one descriptor and closes it on every way out of a function. Copying is off because two
// owners would close it twice.
struct Iconv {
  Iconv(const char* to, const char* from) : cd(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
  iconv_t cd;
};

// JIS X 0208 in Shift_JIS: rows 1 to 8 (lead bytes 0x81 to 0x84) and 16 to 84 (0x889F to 0xEAA4);
// rows 9 to 15 hold only Windows' NEC characters, codes past row 84 Windows' other extensions.
bool isJisX0208Code(uint16_t code) {
  return (code >= 0x8140 && code <= 0x84FC) || (code >= 0x889F && code <= 0xEAA4);
}

}  // namespace

// `refused` means something only after false: it is also written for characters that are then
// taken. After false, `codes` holds the characters before the refused one.
bool shiftJisCodes(std::string_view utf8, std::u16string& codes, char32_t& refused) {
  codes.clear();
  // The third converter covers characters that the two mappings name differently: code page 932
  // reads 0x8160 back as U+FF5E, SHIFT_JIS as U+301C.
  const Iconv toCp932("CP932", "UTF-8"), fromCp932("UTF-8", "CP932"), fromJis("UTF-8", "SHIFT_JIS");
  for (size_t i = 0; i < utf8.size();) {
    const Utf8Char c = decodeUtf8(utf8, i);
    if (c.length == 0) {
      refused = 0xFFFD;
      return false;
    }
    const std::string_view character = utf8.substr(i, c.length);
    i += c.length;
    if (c.code < 0x80) {
      codes.push_back(static_cast<char16_t>(c.code));
      continue;
    }
    refused = c.code;
    // Without the converters ASCII still passes, but other characters are refused because they
    // cannot be checked.
    if (!toCp932.ok() || !fromCp932.ok()) return false;
    const std::optional<std::string> bytes = convertExactly(toCp932.cd, character);
    if (!bytes || bytes->empty() || bytes->size() > 2) return false;
    const auto byte = [&](size_t k) { return static_cast<uint8_t>((*bytes)[k]); };
    if (bytes->size() == 1) {
      // A single byte must be half-width katakana. U+00A5 comes out as 0x5C, outside 0xA1 to 0xDF,
      // and is refused here.
      if (byte(0) < 0xA1 || byte(0) > 0xDF || convertExactly(fromCp932.cd, *bytes) != character)
        return false;
      codes.push_back(byte(0));
      continue;
    }
    const auto code = static_cast<uint16_t>(byte(0) << 8 | byte(1));
    // U+2460 is 0x8740 in code page 932, between the two ranges, and so is refused although iconv
    // converts it.
    if (!isJisX0208Code(code)) return false;
    // Reading the code back must give the same character, which keeps out look-alikes that iconv
    // may substitute. Either mapping is enough.
    if (convertExactly(fromCp932.cd, *bytes) != character &&
        !(fromJis.ok() && convertExactly(fromJis.cd, *bytes) == character))
      return false;
    codes.push_back(static_cast<char16_t>(code));
  }
  return true;
}

std::string utf8ToCp932(std::string_view utf8) { return convertEncoding(utf8, "UTF-8", "CP932"); }

std::string cp932ToUtf8(std::string_view cp932) { return convertEncoding(cp932, "CP932", "UTF-8"); }

// Differs from cp932ToUtf8 in its replacement and in how much it skips: an unknown pair gives one
// mark, not one for each byte.
std::string decodeCp932(std::string_view cp932) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  // Without a converter the bytes are taken as UTF-8, so the result is still valid UTF-8.
  if (cd == reinterpret_cast<iconv_t>(-1)) return sanitizeUtf8(cp932);
  // The gap from 0xA0 to 0xDF is left out because half-width katakana there are single bytes.
  auto isLead = [](unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
  };
  auto isTrail = [](unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; };
  // A lead byte with a valid trail byte is one unknown character; anything else one byte.
  return convertAll(cd, cp932, "\xEF\xBF\xBD", [&](size_t at) -> size_t {
    // A lead byte at the very end has no trail byte and is skipped alone.
    return at + 1 < cp932.size() && isLead(static_cast<unsigned char>(cp932[at])) &&
                   isTrail(static_cast<unsigned char>(cp932[at + 1]))
               ? 2
               : 1;
  });
}

}  // namespace vy
