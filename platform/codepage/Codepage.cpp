#include "Codepage.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace vy {
namespace {

// Length of the UTF-8 sequence at text[i], or 0 when it is not a valid one.
size_t utf8SequenceLength(std::string_view text, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) return 1;
  size_t n = c >= 0xC2 && c <= 0xDF   ? 2
             : c >= 0xE0 && c <= 0xEF ? 3
             : c >= 0xF0 && c <= 0xF4 ? 4
                                      : 0;
  if (n == 0 || i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  if (c == 0xE0 && byte(i + 1) < 0xA0) return 0;  // overlong
  if (c == 0xED && byte(i + 1) > 0x9F) return 0;  // surrogate
  if (c == 0xF0 && byte(i + 1) < 0x90) return 0;  // overlong
  if (c == 0xF4 && byte(i + 1) > 0x8F) return 0;  // above U+10FFFF
  return n;
}

}  // namespace

std::string sanitizeUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t n = utf8SequenceLength(text, i);
    if (n) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
      // Skip the continuation bytes of the same broken sequence.
      while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
  }
  return out;
}

void sanitizeUtf8InPlace(std::string& text) {
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t n = utf8SequenceLength(text, i);
    if (!n) {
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
    if (rc != static_cast<size_t>(-1) || errno == E2BIG) continue;
    size_t skip = std::clamp<size_t>(skipLength(static_cast<size_t>(in - text.data())), 1, inLeft);
    out += replacement;
    in += skip;
    inLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  char* outPtr = buffer;
  size_t outLeft = sizeof buffer;
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  out.append(buffer, static_cast<size_t>(outPtr - buffer));
  iconv_close(cd);
  return out;
}

}  // namespace

std::string convertEncoding(std::string_view text, const char* from, const char* to) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  const bool fromUtf8 = std::string_view(from) == "UTF-8";
  // One "?" for each character: a whole UTF-8 sequence, or one byte of anything else.
  return convertAll(cd, text, "?",
                    [&](size_t at) { return fromUtf8 ? utf8SequenceLength(text, at) : 1; });
}

std::string utf8ToCp932(std::string_view utf8) { return convertEncoding(utf8, "UTF-8", "CP932"); }

std::string cp932ToUtf8(std::string_view cp932) { return convertEncoding(cp932, "CP932", "UTF-8"); }

std::string decodeCp932(std::string_view cp932) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return sanitizeUtf8(cp932);
  auto isLead = [](unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
  };
  auto isTrail = [](unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; };
  // A lead byte with a valid trail byte is one unknown character; anything else one byte.
  return convertAll(cd, cp932, "\xEF\xBF\xBD", [&](size_t at) -> size_t {
    return at + 1 < cp932.size() && isLead(static_cast<unsigned char>(cp932[at])) &&
                   isTrail(static_cast<unsigned char>(cp932[at + 1]))
               ? 2
               : 1;
  });
}

}  // namespace vy
