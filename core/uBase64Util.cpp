/*
 * Converts between bytes and base64 text through a 24-bit group, which holds three bytes or four
 * symbols of six bits.
 */
#include "uBase64Util.h"

namespace vy {

std::vector<uint8_t> CBase64Util::Base64ToMemStream(std::string_view data) {
  std::vector<uint8_t> out;
  out.reserve(data.size() / 4 * 3);
  uint32_t bits = 0;
  int symbols = 0;
  int padding = 0;
  for (char c : data) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '=') {
      // Padding fills the group with zero bits and lowers the number of bytes taken from it:
      // "TWE=" gives the two bytes of "Ma".
      v = 0;
      ++padding;
    } else continue;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    if (++symbols < 4) continue;
    // The count is signed, so with three or more "=" the loop simply adds nothing.
    for (int k = 0; k < 3 - padding; ++k) out.push_back(static_cast<uint8_t>(bits >> (16 - 8 * k)));
    bits = 0;
    symbols = 0;
  }
  return out;
}

std::string CBase64Util::encode(std::string_view bytes) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // Without the casts to uint8_t, a byte from 0x80 up could be sign-extended and overwrite the
    // bits of its neighbours.
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8 |
                 static_cast<uint8_t>(bytes[i + 2]);
    for (int k = 0; k < 4; ++k) out += alphabet[(v >> (18 - 6 * k)) & 63];
  }
  size_t left = bytes.size() - i;
  // One byte left gives two symbols and "==", two give three symbols and "=": "M" becomes "TQ==".
  if (left) {
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    if (left == 2) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += left == 2 ? alphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace vy
