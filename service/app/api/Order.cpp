#include "Order.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "Codepage.h"
#include "app/common/Logger.h"

namespace vy::api {
namespace {

using Json = nlohmann::ordered_json;

bool keyIs(std::string_view key, std::string_view field) {
  if (key.size() != field.size()) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    char a = key[i], b = field[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// A null leaves the field as it is, as for a missing key.
bool readText(const Json& value, std::string& field) {
  if (value.is_null()) return true;
  if (!value.is_string()) return false;
  field = value.get<std::string>();
  return true;
}

bool readIndex(const Json& value, int32_t& field) {
  if (value.is_null()) return true;
  if (value.is_number_unsigned()) {
    auto n = value.get<uint64_t>();
    if (n > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
    field = static_cast<int32_t>(n);
    return true;
  }
  if (value.is_number_integer()) {
    auto n = value.get<int64_t>();
    if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
      return false;
    field = static_cast<int32_t>(n);
    return true;
  }
  return false;  // text, a fraction, an exponent, a boolean, an array, an object
}

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The code unit of the escape "\uXXXX" at `at`, or -1 when there is none.
int escapedUnit(std::string_view text, size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  int unit = 0;
  for (size_t i = at + 2; i < at + 6; ++i) {
    if (!isHex(text[i])) return -1;
    unit = unit * 16 + (text[i] <= '9' ? text[i] - '0' : (text[i] | 0x20) - 'a' + 10);
  }
  return unit;
}

// JSON.stringify writes half of a broken surrogate pair as an escape, which the reader refuses;
// such a half becomes U+FFFD, as invalid UTF-8 does.
std::string mendLoneSurrogates(std::string text) {
  if (text.find("\\u") == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i++];
      continue;
    }
    int unit = escapedUnit(text, i);
    if (unit < 0xD800 || unit > 0xDFFF) {
      out.append(text, i, 2);  // any other escape, "\\" among them, is passed on whole
      i += 2;
      continue;
    }
    int next = escapedUnit(text, i + 6);
    if (unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
      out.append(text, i, 12);
      i += 12;
    } else {
      out += "\\uFFFD";
      i += 6;
    }
  }
  return out;
}

}  // namespace

std::string setLang(std::string lang) {
  if (lang.starts_with("ja")) return "ja";
  return lang;
}

std::optional<Order> parseOrder(std::string_view frame, std::string& error) {
  // The reader would skip a byte-order mark, but a frame that begins with one is no JSON.
  if (frame.starts_with("\xEF\xBB\xBF")) {
    error = "syntax error at byte 1: a byte-order mark";
    return std::nullopt;
  }
  Json json;
  try {
    json = Json::parse(mendLoneSurrogates(sanitizeUtf8(frame)));
  } catch (const std::exception& e) {
    error = e.what();
    return std::nullopt;
  }
  Order order;
  if (json.is_null()) return order;
  if (!json.is_object()) {
    error = "cannot read an order from " + std::string(json.type_name());
    return std::nullopt;
  }
  for (const auto& [key, value] : json.items()) {
    bool ok = true;
    std::string_view name = key;
    if (keyIs(name, "type")) ok = readText(value, order.Type);
    else if (keyIs(name, "index")) ok = readIndex(value, order.Index);
    else if (keyIs(name, "printerName")) ok = readText(value, order.PrinterName);
    else if (keyIs(name, "lang")) ok = readText(value, order.Lang);
    else if (keyIs(name, "baseUrl")) ok = readText(value, order.BaseUrl);
    if (!ok) {
      error = "cannot read " + std::string(value.type_name()) + " " + value.dump() +
              " into the order's field " + key;
      return std::nullopt;
    }
  }
  return order;
}

std::optional<Order> NewOrder(std::shared_ptr<const net::Request> request,
                              std::optional<std::string_view> bytes, std::string& error) {
  Order order;
  if (bytes) {
    auto parsed = parseOrder(*bytes, error);
    if (!parsed) return std::nullopt;
    order = std::move(*parsed);
  }
  auto& log = common::logger();
  log.debug("order.Lang:", order.Lang);
  order.Lang = setLang(std::move(order.Lang));
  log.debug("Lang:", order.Lang);
  order.req = std::move(request);
  return order;
}

}  // namespace vy::api
