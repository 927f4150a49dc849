#pragma once
// A message from the service to a page: a reply to a query or an action of the viewer.

#include <string>

namespace vy::api {

struct Response {
  std::string Type;
  std::string Url;
  std::string Version;
  std::string Data;
  std::string Frame;
  std::string Id;  // of a download's request: the page's answer names it
};

// One compact JSON object and a line feed. Members in the order type, url, version, data,
// frame, id; "url", "version", "frame" and "id" only when not empty. Strings escape "<", ">", "&",
// U+2028 and U+2029 as \u escapes, so a reply is safe inside a page's HTML; each byte that is
// not part of valid UTF-8 becomes \ufffd.
std::string toJson(const Response& response);

// `text` as a JSON string, quotes included, with the escapes above.
std::string jsonString(std::string_view text);

}  // namespace vy::api
