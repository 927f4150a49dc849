#pragma once
// Base64: the tolerant decoder used for embedded images, and the standard encoder used for the
// URLs sent to the local print service.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vy {

class CBase64Util {
 public:
  // Characters outside the standard alphabet (line breaks, blanks, "-", "_") are skipped; every
  // "=" seen so far shortens each later group; a last partial group is dropped.
  static std::vector<uint8_t> Base64ToMemStream(std::string_view data);
  // Standard alphabet with "=" padding, no line breaks.
  static std::string encode(std::string_view bytes);
};

}  // namespace vy
