#include "uUrl.h"

#include "uLog.h"
#include "uTypeConv.h"

namespace vy {

int SearchNextPos(std::string_view text, std::string_view sub, int start) {
  if (start < 0 || static_cast<size_t>(start) > text.size()) return -1;
  // A NUL character ends the text.
  text = text.substr(0, text.find('\0'));
  size_t pos = text.find(sub, static_cast<size_t>(start));
  return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

CUrl::CUrl(const std::string& baseUrl) : fullUrl(baseUrl) {
  log.trace("CUrl", ">create.", baseUrl);
  // The host part of an http(s) URL ends at the first "/" from the eleventh character on;
  // a host shorter than that is kept as the system always cut it.
  int r = SearchNextPos(fullUrl, "/", 10) + 1;
  log.trace("CUrl", "|create.SearchNextPos. ", vstr(r));
  if (r == 0) r = static_cast<int>(fullUrl.size());
  rootUrl = fullUrl.substr(0, static_cast<size_t>(r));
  if (rootUrl.empty() || rootUrl.back() != '/') rootUrl += '/';
  log.trace("setRoot", rootUrl);
  queryPos = SearchNextPos(fullUrl, "?", 1) + 1;
  int q = SearchNextPos(fullUrl, "?", 9);
  simpleUrl = q < 0 ? fullUrl : fullUrl.substr(0, static_cast<size_t>(q));
  for (size_t i = 9; i < fullUrl.size(); ++i) {
    int position = static_cast<int>(i) + 1;
    if (queryPos > 0 && position >= queryPos) break;
    if (fullUrl[i] == '/') parents.push_back(position);
  }
  log.trace("CUrl", "<create.", simpleUrl);
}

std::string CUrl::getParentUrl(int k) const {
  int n = static_cast<int>(parents.size());
  log.trace("CUrl", "|getParentUrl.", vstr(n));
  if (n > k + 1)
    return fullUrl.substr(0, static_cast<size_t>(parents[static_cast<size_t>(n - 1 - k)]));
  return simpleUrl;
}

std::string CUrl::getRealPath(const std::string& relativePath) const {
  log.trace("CUrl", "> realPath. ", relativePath);
  std::string p = trimBlanks(relativePath);
  std::string result;
  const char* step;
  if (p.empty()) {
    result = simpleUrl;
    step = "< realPath.1. ";
  } else if (p[0] == '/') {
    result = rootUrl + p.substr(1);
    step = "< realPath.2. ";
  } else if (p.rfind("http://", 0) == 0 || p.rfind("https://", 0) == 0) {
    result = p;
    step = "< realPath.3. ";
  } else if (p.rfind("../", 0) == 0) {
    // Only one level is resolved; a further "../" stays in the result.
    result = getParentUrl(1) + p.substr(3);
    step = "< realPath.4. ";
  } else if (!simpleUrl.empty() && simpleUrl.back() != '/') {
    std::string parent = getParentUrl(0);
    result = parent + (!parent.empty() && parent.back() == '/' ? "" : "/") + p;
    step = "< realPath.5. ";
  } else {
    result = simpleUrl + p;
    step = "< realPath.6. ";
  }
  log.trace("CUrl", step, result);
  return result;
}

}  // namespace vy
