#pragma once
// An order from a page: one JSON text frame of a WebSocket session.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/Exchange.h"

namespace vy::api {

struct Order {
  std::string Type;
  int32_t Index = 0;
  std::string PrinterName;
  std::string Lang;
  std::string BaseUrl;
  // Of a download's answer: the "id" of the request it answers, as the service sent it.
  std::string Id;
  // The HTTP request that opened the session.
  std::shared_ptr<const net::Request> req;
};

// The longest text an order's field may hold: the viewer gets the base URL and the printer
// name as command-line arguments, each at most 128 KiB with its terminating zero.
inline constexpr size_t maxOrderTextBytes = (128 << 10) - 1;

// A language that begins with "ja" becomes exactly "ja"; any other stays as sent.
std::string setLang(std::string lang);

// Decodes a frame into an order. Keys match the fields without regard to case, unknown keys
// are ignored and a missing key leaves its field empty. Bad JSON, a value of the wrong type
// (text for "index", a number for "type", an index beyond 32 bits) or a frame that is not an
// object fails with the reason in `error`, as does a frame that begins with a byte-order mark,
// one whose values nest deeper than 512 levels or one with a longer text for a field than
// maxOrderTextBytes. The reason never quotes the frame, and no
// step of the reading recurses on the nesting.
// Invalid UTF-8 and an escaped half of a surrogate pair inside strings become U+FFFD.
std::optional<Order> parseOrder(std::string_view frame, std::string& error);

// The order from a frame's bytes, or the empty first order of a session when there are none;
// its language normalised and its request set. Fails as parseOrder does.
std::optional<Order> NewOrder(std::shared_ptr<const net::Request> request,
                              std::optional<std::string_view> bytes, std::string& error);

}  // namespace vy::api
