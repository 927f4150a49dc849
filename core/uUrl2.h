#pragma once
// Splits an http or https URL into scheme, host, port, path and query. Plain text work:
// nothing is fetched or percent-decoded.

#include <string>
#include <vector>

namespace vy {

class CUrl2 {
 public:
  explicit CUrl2(const std::string& url);
  const std::string& getPath() const { return path; }

  std::string url;
  std::string scheme;
  std::string host;
  std::vector<std::string> domainList;
  int port = 0;
  std::string path;
  std::string query;
};

}  // namespace vy
