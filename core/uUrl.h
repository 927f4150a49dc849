#pragma once
// A base URL and the resolution of paths relative to it (next URLs after printing, downloads
// through the local service, relative image paths of old documents).

#include <string>
#include <string_view>
#include <vector>

namespace vy {

// The 0-based index of the first occurrence of `sub` in `text` at `start` or later, or -1.
int SearchNextPos(std::string_view text, std::string_view sub, int start);

class CUrl {
 public:
  explicit CUrl(const std::string& baseUrl);
  std::string getRealPath(const std::string& relativePath) const;

  int queryPos = 0;
  std::vector<int> parents;
  std::string fullUrl;
  std::string simpleUrl;
  std::string rootUrl;

 private:
  std::string getParentUrl(int k) const;
};

}  // namespace vy
