// Base64 decoding and encoding, URL resolution and percent-encoding, comma lists and argument
// brackets.

#include <cstddef>
#include <cstdint>
#include <string>

#include "uBase64Util.h"
#include "uStrUtils.h"
#include "uUrl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vy;
  const std::string text(reinterpret_cast<const char*>(data), size);
  CBase64Util::Base64ToMemStream(text);
  CBase64Util::encode(text);
  const size_t cut = text.find('\n');
  const std::string base = text.substr(0, cut);
  const std::string relative = cut == std::string::npos ? std::string() : text.substr(cut + 1);
  CUrl(base).getRealPath(relative);
  CString::URLEncode(text);
  splitCommaText(text);
  readArgs(text);
  return 0;
}
