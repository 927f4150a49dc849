/*
 * Answers a request by its exact path and holds the path helpers this needs. A path is first
 * brought to clean form; if that changes it, the client is redirected and no handler runs, so the
 * route scan compares clean paths only. The routes are a plain vector without a lock: add them all
 * before several threads serve.
 */
#include "RouteTable.h"

namespace vy::net {

void RouteTable::add(std::string path, Handler handler) {
  routes_.emplace_back(std::move(path), std::move(handler));
}

void RouteTable::serve(const std::shared_ptr<Exchange>& exchange) const {
  const std::string& path = exchange->path();
  std::string clean = cleanPath(path);
  if (clean != path) {
    // Escaped so that a "?" inside the path becomes "%3F" and cannot start the query early.
    std::string location = percentEncodePath(clean);
    if (!exchange->query().empty()) location += "?" + exchange->query();
    Response response{Status::moved_permanently, 11};
    response.set(boost::beast::http::field::location, location);
    response.set(boost::beast::http::field::content_type, "text/html; charset=utf-8");
    response.body() = "<a href=\"" + location + "\">Moved Permanently</a>.\n";
    exchange->reply(std::move(response));
    return;
  }
  // The first match wins, so a second route under the same path is never reached, nor is one
  // registered in an unclean form such as "/a//b".
  for (const auto& [routePath, handler] : routes_) {
    if (routePath == path) {
      handler(exchange);
      return;
    }
  }
  exchange->reply(Status::not_found, "404 page not found");
}

std::string cleanPath(std::string_view path) {
  std::vector<std::string_view> segments;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(pos, end - pos);
    if (segment == "..") {
      // A ".." at the root has nothing to remove: "/../a" gives "/a".
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    pos = end + 1;
  }
  std::string clean;
  for (std::string_view segment : segments) {
    clean += '/';
    clean += segment;
  }
  if (clean.empty()) return "/";
  // "/a/../b//c/" leaves b and c and gives "/b/c/"; "/a/../" has returned "/" above, so it does
  // not become "//".
  if (path.size() > 1 && path.back() == '/') clean += '/';
  return clean;
}

bool percentDecode(std::string_view text, std::string& out) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // `text` must not view `out`, which is emptied here; after a failure `out` keeps what was
  // decoded so far.
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return false;
    int high = hex(text[i + 1]), low = hex(text[i + 2]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

std::string percentEncodePath(std::string_view path) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that `c >> 4` stays within 0 to 15 for bytes above 127: 0xE6 gives "%E6".
  for (unsigned char c : path) {
    bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        std::string_view("-._~/!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos;
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

}  // namespace vy::net
