#pragma once
// What tells the two session generations apart: their registry, and the site codes and wording
// of their log lines.

#include <string_view>

namespace vy::api {

class SessionRegistry;

struct Generation {
  std::string_view name;  // "vy" or "vy3"
  int siteBase = 0;       // a site code is siteBase * 10000 + the site's own number
  SessionRegistry* registry = nullptr;
  bool codeInNotFound = false;  // the second generation adds the site code to "not found"

  int code(int site) const { return siteBase * 10000 + site; }
};

}  // namespace vy::api
