#pragma once
// What the viewer's call-back client sends the service, decoded back for checking.

#include <cstdint>
#include <string>
#include <vector>

#include "uBase64Util.h"

namespace vy::test {

// The "url" parameter of a call-back request target, its Base64 and escapes undone.
inline std::string requestedUrl(const std::string& target) {
  const size_t at = target.find("url=");
  if (at == std::string::npos) return {};
  const size_t end = target.find('&', at);
  const std::string value =
      target.substr(at + 4, end == std::string::npos ? std::string::npos : end - at - 4);
  std::string base64;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value.compare(i, 3, "%3D") == 0) base64 += '=', i += 2;
    else if (value.compare(i, 3, "%2B") == 0) base64 += '+', i += 2;
    else base64 += value[i];
  }
  std::vector<uint8_t> bytes = CBase64Util::Base64ToMemStream(base64);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace vy::test
