#include "Order.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "Codepage.h"
#include "app/common/Logger.h"
#include "app/z/z.h"

namespace vy::api {
namespace {

using Json = nlohmann::json;

// Deeper values are no order a page sends: the frame is refused before the reader has walked
// through much of it.
constexpr int maxDepth = 512;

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

// Fills an order from the parser's events: the top-level object's members are read in the
// order written (a later key replaces an earlier one), nested values are walked over without
// being built, and no step recurses on the nesting. Error texts name the kind of value and the
// field, never the value.
class OrderReader {
 public:
  OrderReader(Order& order, std::string& error) : order_(order), error_(error) {}

  bool null() { return scalar("null"); }
  bool boolean(bool) { return scalar("boolean"); }
  bool number_integer(Json::number_integer_t value) { return scalar("number", value); }
  bool number_unsigned(Json::number_unsigned_t value) {
    constexpr auto largest = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    return value > largest ? scalar("number") : scalar("number", static_cast<int64_t>(value));
  }
  bool number_float(Json::number_float_t, const std::string&) { return scalar("number"); }
  bool string(std::string& value) {
    std::string* text = textField();
    if (depth_ == 1 && text && value.size() > maxOrderTextBytes) {
      error_ = "a text of more than " + std::to_string(maxOrderTextBytes) +
               " bytes for the order's field " + std::string(fieldNames[static_cast<int>(field_)]);
      return false;
    }
    if (depth_ == 1 && text) *text = std::move(value);
    return scalar("string", std::nullopt, text != nullptr);
  }
  bool binary(Json::binary_t&) { return scalar("binary"); }

  bool start_object(size_t) { return open("object"); }
  bool start_array(size_t) { return open("array"); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(std::string& key) {
    if (depth_ != 1) return true;
    field_ = Field::none;
    for (int f = 1; f < fieldCount; ++f)
      if (keyIs(key, fieldNames[f])) field_ = static_cast<Field>(f);
    return true;
  }

  bool parse_error(size_t position, const std::string&, const Json::exception& e) {
    // The library's text quotes the input; only its description of the fault is kept.
    std::string reason = "number out of range";
    if (e.id != 406) {
      std::string_view what = e.what();
      size_t dash = what.find(" - ");
      reason = dash == std::string_view::npos ? "not JSON" : what.substr(dash + 3);
      reason = reason.substr(0, reason.find("; last read"));
    }
    error_ = "syntax error at byte " + std::to_string(position) + ": " + reason;
    return false;
  }

 private:
  enum class Field { none, type, index, printerName, lang, baseUrl, id };
  static constexpr int fieldCount = 7;
  static constexpr std::string_view fieldNames[fieldCount] = {
      "", "type", "index", "printerName", "lang", "baseUrl", "id"};

  std::string* textField() {
    switch (field_) {
      case Field::type: return &order_.Type;
      case Field::printerName: return &order_.PrinterName;
      case Field::lang: return &order_.Lang;
      case Field::baseUrl: return &order_.BaseUrl;
      case Field::id: return &order_.Id;
      default: return nullptr;
    }
  }

  // A value that is no object or array. `text` says whether a string went into its field.
  bool scalar(std::string_view kind, std::optional<int64_t> integer = std::nullopt,
              bool text = false) {
    if (depth_ == 0) return kind == "null" || refuseTop(kind);  // null: the empty order
    if (depth_ != 1 || field_ == Field::none) return true;
    bool ok = kind == "null" || text;  // a null leaves the field as it is
    if (field_ == Field::index && integer && *integer >= std::numeric_limits<int32_t>::min() &&
        *integer <= std::numeric_limits<int32_t>::max()) {
      order_.Index = static_cast<int32_t>(*integer);
      ok = true;
    }
    if (!ok) return refuseField(kind);
    field_ = Field::none;
    return true;
  }

  bool open(std::string_view kind) {
    if (depth_ == 0 && kind != "object") return refuseTop(kind);
    if (depth_ == 1 && field_ != Field::none) return refuseField(kind);
    if (++depth_ > maxDepth) {
      error_ = "values nested deeper than " + std::to_string(maxDepth) + " levels";
      return false;
    }
    return true;
  }

  bool close() {
    --depth_;
    return true;
  }

  bool refuseTop(std::string_view kind) {
    error_ = "cannot read an order from " + std::string(kind);
    return false;
  }

  bool refuseField(std::string_view kind) {
    error_ = "cannot read " + std::string(kind) + " into the order's field " +
             std::string(fieldNames[static_cast<int>(field_)]);
    return false;
  }

  Order& order_;
  std::string& error_;
  int depth_ = 0;
  Field field_ = Field::none;  // what the next value in the top-level object fills
};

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
  Order order;
  OrderReader reader(order, error);
  std::string text = mendLoneSurrogates(sanitizeUtf8(frame));
  if (!Json::sax_parse(text, &reader)) {
    if (error.empty()) error = "not an order";
    return std::nullopt;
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
  log.debug("order.Lang:", z::Excerpt(order.Lang));
  order.Lang = setLang(std::move(order.Lang));
  log.debug("Lang:", z::Excerpt(order.Lang));
  order.req = std::move(request);
  return order;
}

}  // namespace vy::api
