/*
 * Wraps plain text into a full response for the virtual reply(), and finds one key in a
 * form-encoded query by walking its pairs from left to right.
 */
#include "Exchange.h"

#include "net/RouteTable.h"

namespace vy::net {

void Exchange::reply(Status status, std::string body) {
  Response response{status, 11};
  if (!body.empty())
    response.set(boost::beast::http::field::content_type, "text/plain; charset=utf-8");
  response.body() = std::move(body);
  reply(std::move(response));
}

namespace {

bool formDecode(std::string_view text, std::string& out) {
  std::string spaced(text);
  // Blanks come before the escapes: "a+b%2Bc" gives "a b+c", while the other order would also turn
  // the escaped plus into a blank.
  for (char& c : spaced)
    if (c == '+') c = ' ';
  return percentDecode(spaced, out);
}

}  // namespace

std::string formValue(std::string_view query, std::string_view key) {
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    size_t eq = pair.find('=');
    std::string name, value;
    if (!formDecode(pair.substr(0, eq), name) || name != key) continue;
    // A key without "=" ends the search with an empty value.
    if (eq != std::string_view::npos && !formDecode(pair.substr(eq + 1), value)) continue;
    return value;
  }
  return {};
}

}  // namespace vy::net
