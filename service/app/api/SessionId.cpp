/*
 * Makes session IDs by drawing 12 bytes from the kernel and encoding them in base 32. randomBytes
 * fills the whole buffer or throws, so newSessionId never encodes a partly filled one.
 */
#include "SessionId.h"

#include <cerrno>
#include <stdexcept>
#include <sys/random.h>

namespace vy::api {

std::string encodeSessionId(const std::array<uint8_t, 12>& bytes) {
  constexpr char alphabet[] = "0123456789abcdefghijklmnopqrstuv";
  std::string out;
  out.reserve(20);
  uint32_t bits = 0;
  int count = 0;
  for (uint8_t b : bytes) {
    bits = (bits << 8) | b;
    count += 8;
    while (count >= 5) {
      // Emits the oldest five pending bits. A first byte of 0xFF gives 31, 'v', and leaves three
      // bits for the next byte.
      out += alphabet[(bits >> (count - 5)) & 0x1F];
      count -= 5;
    }
  }
  // 19 characters take 95 bits. The last bit moves to the top of its group, so the final character
  // is '0' or 'g'.
  out += alphabet[(bits << (5 - count)) & 0x1F];  // 96 bits: one left over
  return out;
}

void randomBytes(void* buffer, size_t length) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (length > 0) {
    // May be interrupted by a signal or return fewer bytes than asked, hence the loop.
    ssize_t n = ::getrandom(p, length, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("no random source");
    }
    p += n;
    length -= static_cast<size_t>(n);
  }
}

std::string newSessionId() {
  std::array<uint8_t, 12> bytes;
  randomBytes(bytes.data(), bytes.size());
  return encodeSessionId(bytes);
}

}  // namespace vy::api
