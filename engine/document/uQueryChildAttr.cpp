/*
 * Splits a "where" text into the id of the target element and an optional child index, after
 * resetting both, so that one object can be parsed again.
 */
#include "uQueryChildAttr.h"

#include <charconv>
#include <optional>

#include "uLog.h"
#include "uStrUtils.h"
#include "uTypeConv.h"

namespace vy {

namespace {

constexpr const char* kLocation = "CQueryChildNode";

std::optional<int> wholeNumber(std::string_view text) {
  const std::string t = trimBlanks(text);
  std::string_view v = t;
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  int n = 0;
  // from_chars takes no plus sign, hence the strip above; "2x" stops early and an overflowing
  // number sets ec, so both give nullopt.
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (v.empty() || ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
  return n;
}

}  // namespace

void CQueryChildNode::create(const XmlNode& updateNode) {
  node = updateNode;
  setWhere(updateNode.getAttribute("where").value_or(std::string()));
}

void CQueryChildNode::setWhere(std::string_view value) {
  childId = -1;
  id.clear();
  where = std::string(value);
  if (value.empty() || value.front() != '#') return;
  const std::string_view rest = value.substr(1);
  // Stays the id if nothing below replaces it: "#a:nth-child(x)" keeps "a:nth-child(x)", while
  // "#a:nth-child(2)" becomes "a" with childId 2.
  id = std::string(rest);
  const size_t nth = rest.find(":nth-child");
  if (nth != std::string_view::npos) {
    const std::string bracket = CString::readBracket(rest);
    if (bracket.empty()) {
      id = trimBlanks(rest.substr(0, nth));
      log.error(kLocation, "read error\"nth-child\".", rest);
    } else if (const std::optional<int> n = wholeNumber(bracket)) {
      id = trimBlanks(rest.substr(0, nth));
      if (*n >= 0) childId = *n;
    }
  } else if (rest.find(':') == std::string_view::npos) {
    id = trimBlanks(rest);
  }
}

}  // namespace vy
