#include "Response.h"

#include <cstdint>
#include <string_view>

namespace vy::api {
namespace {

constexpr char hexDigits[] = "0123456789abcdef";

void escapeUnit(std::string& out, unsigned unit) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += hexDigits[(unit >> shift) & 0xF];
}

// Length of the valid UTF-8 sequence at `i`, or 0 when the byte there does not begin one.
size_t sequenceLength(std::string_view s, size_t i, uint32_t& codePoint) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b = byte(i);
  size_t length;
  uint32_t min;
  if (b < 0x80) {
    codePoint = b;
    return 1;
  } else if (b >= 0xC2 && b <= 0xDF) {
    length = 2, codePoint = b & 0x1F, min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3, codePoint = b & 0x0F, min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4, codePoint = b & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + length > s.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    unsigned char c = byte(i + k);
    if ((c & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (c & 0x3F);
  }
  if (codePoint < min || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
    return 0;
  return length;
}

void addMember(std::string& out, std::string_view key, std::string_view value) {
  if (out.size() > 1) out += ',';
  out += '"';
  out += key;
  out += "\":";
  out += jsonString(value);
}

}  // namespace

std::string jsonString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = 0;
    size_t length = sequenceLength(text, i, cp);
    if (length == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '<':
      case '>':
      case '&':
      case 0x2028:
      case 0x2029: escapeUnit(out, cp); break;
      default:
        if (cp < 0x20) escapeUnit(out, cp);
        else out.append(text.substr(i, length));
    }
    i += length;
  }
  out += '"';
  return out;
}

std::string toJson(const Response& response) {
  std::string out = "{";
  addMember(out, "type", response.Type);
  if (!response.Url.empty()) addMember(out, "url", response.Url);
  if (!response.Version.empty()) addMember(out, "version", response.Version);
  addMember(out, "data", response.Data);
  if (!response.Frame.empty()) addMember(out, "frame", response.Frame);
  out += "}\n";
  return out;
}

}  // namespace vy::api
