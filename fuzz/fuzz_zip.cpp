// The ZIP reader on an archive held in memory, as the certificate archive arrives from its
// download: every entry opened with the archive password and a wrong one, then the certificate
// pair read. An entry reads whole or not at all.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ZipReader.h"
#include "certfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vy;
  std::error_code error;
  auto reader = zip::Reader::OpenReaderFromBytes(
      std::string(reinterpret_cast<const char*>(data), size), error);
  if (!reader) return 0;
  const std::string password = "blue-green-sunrise";
  size_t opened = 0;
  for (const zip::File& entry : reader->File) {
    if (++opened > 8) break;  // each AES entry costs a key derivation
    for (const std::string& tried : {password, std::string("wrong")}) {
      zip::File withPassword = entry;
      withPassword.SetPassword(tried);
      std::string bytes;
      std::error_code failed = withPassword.Open(bytes, 1u << 20);
      if ((failed && !bytes.empty()) || bytes.size() > (1u << 20)) std::abort();
    }
  }
  std::string certificate, key;
  if (certfile::readPair(*reader, password, certificate, key) && !(certificate + key).empty())
    std::abort();
  return 0;
}
