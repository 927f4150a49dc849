#pragma once
// The route table: exact-path routes tried in the order of registration.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/Exchange.h"

namespace vy::net {

class RouteTable {
 public:
  void add(std::string path, Handler handler);

  // A path not in clean form is redirected (301) to its clean form; else the first route whose
  // path equals the request path answers, whatever the method and the query; else 404.
  void serve(const std::shared_ptr<Exchange>& exchange) const;

  const std::vector<std::pair<std::string, Handler>>& routes() const { return routes_; }

 private:
  std::vector<std::pair<std::string, Handler>> routes_;
};

// The clean form of a path: one leading "/", no empty, "." or ".." segments; a trailing "/"
// is kept when the path had one.
std::string cleanPath(std::string_view path);

// Resolves percent escapes; false on a broken escape.
bool percentDecode(std::string_view text, std::string& out);

// Escapes what may not stand in a path as it is.
std::string percentEncodePath(std::string_view path);

}  // namespace vy::net
