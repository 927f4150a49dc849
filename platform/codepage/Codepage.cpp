#include "Codepage.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace vy {

Utf8Char decodeUtf8(std::string_view text, size_t at) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                       : 0;
  if (length == 0 || length > text.size() - at) return {};
  char32_t code = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) return {};
    code = (code << 6) | (byte(at + k) & 0x3F);
  }
  static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  return {code, length};
}

size_t skipBadUtf8(std::string_view text, size_t at) {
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
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t n = decodeUtf8(text, i).length;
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
                    [&](size_t at) { return fromUtf8 ? decodeUtf8(text, at).length : 1; });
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
