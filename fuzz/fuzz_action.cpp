// What the action routes read from a request: the path's escapes and clean form, the query's
// values, and the Base64 address decoded up to its first bad character.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/vyp/vyp.h"
#include "net/Exchange.h"
#include "net/RouteTable.h"
#include "uBase64Util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vy;
  const std::string_view target(reinterpret_cast<const char*>(data), size);
  const size_t mark = target.find('?');
  const std::string_view query = mark == std::string_view::npos ? "" : target.substr(mark + 1);

  std::string path;
  if (net::percentDecode(target.substr(0, mark), path)) {
    const std::string clean = net::cleanPath(path);
    if (clean.empty() || clean[0] != '/' || net::cleanPath(clean) != clean) std::abort();
    std::string again;
    if (!net::percentDecode(net::percentEncodePath(clean), again) || again != clean) std::abort();
  }

  net::formValue(query, "s");
  net::formValue(query, "target");
  std::string error;
  const std::string url = vyp::decodeBase64Prefix(net::formValue(query, "url"), error);
  // The bytes decoded, written as Base64 again, decode whole to themselves.
  std::string again = vyp::decodeBase64Prefix(CBase64Util::encode(url), error);
  if (again != url || !error.empty()) std::abort();
  return 0;
}
