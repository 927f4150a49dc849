/*
 * Takes one URL apart in the constructor: the scheme comes off first, the rest is searched for
 * colon, slash and question mark, and the host is then cut at its dots. Text without an http or
 * https prefix gets only a path and a query.
 */
#include "uUrl2.h"

#include "uLog.h"
#include "uTypeConv.h"

namespace vy {

CUrl2::CUrl2(const std::string& text) : url(text) {
  log.trace("CUrl2", "> create", text);
  std::string rest = url;
  size_t slash = std::string::npos;
  if (url.rfind("http://", 0) == 0) {
    scheme = "http";
    rest = url.substr(7);
  } else if (url.rfind("https://", 0) == 0) {
    scheme = "https";
    rest = url.substr(8);
  }
  if (!scheme.empty()) {
    size_t colon = rest.find(':');
    slash = rest.find('/');
    if (colon == std::string::npos && slash == std::string::npos) {
      host = rest;
    } else if (colon == std::string::npos) {
      host = rest.substr(0, slash);
    } else if (slash == std::string::npos || colon < slash) {
      host = rest.substr(0, colon);
      size_t end = slash == std::string::npos ? rest.size() : slash;
      // For "localhost:2070/a" the colon is at 9 and the slash at 14, so "2070" is read; text that
      // is no number gives 0.
      port = strToIntDefault(rest.substr(colon + 1, end - colon - 1), 0);
    }
  }
  size_t q = rest.find('?');
  if (q != std::string::npos) query = rest.substr(q + 1);
  else q = rest.size();
  // Without a "/" the path starts at the beginning: a bare host is also the path.
  size_t from = slash == std::string::npos ? 0 : slash;
  // A "?" ahead of the first slash leaves the path empty.
  path = from <= q ? rest.substr(from, q - from) : std::string();
  size_t begin = 0;
  while (!host.empty()) {
    size_t dot = host.find('.', begin);
    domainList.push_back(
        host.substr(begin, dot == std::string::npos ? std::string::npos : dot - begin));
    if (dot == std::string::npos) break;
    begin = dot + 1;
  }
  log.trace("CUrl2", "< create", path);
}

}  // namespace vy
