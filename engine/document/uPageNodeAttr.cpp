#include "uPageNodeAttr.h"

#include <limits>

#include "uTypeConv.h"

namespace vy {

namespace {

// Digits alone, after blanks and one "+" as the number reader takes them: a positive whole
// number of any size.
bool isWholeNumber(const std::string& text) {
  std::string t = trimBlanks(text);
  std::string_view v = t;
  if (!v.empty() && v[0] == '+') v.remove_prefix(1);
  return !v.empty() && v.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

CPageNodeAttr CPageNodeAttr::Create(const XmlNode& element) {
  CPageNodeAttr page;
  page.read(element);
  return page;
}

bool CPageNodeAttr::setAttr(const std::string& name, const std::string& value) {
  if (name == "chapter-name") {
    chapterName = value;
    return true;
  }
  if (name == "copy") {
    int v = 0;
    if (tryInt(value, v)) {
      if (v < 1) return false;
      copy = v;
      return true;
    }
    // A count too large to hold asks for more copies than any print run takes: kept as the
    // largest count, so that the run refuses it instead of printing one sheet.
    if (isWholeNumber(value)) {
      copy = std::numeric_limits<int>::max();
      return true;
    }
    return false;
  }
  if (name == "id") {
    id = value;
    return true;
  }
  if (name == "printnum") return true;
  if (name == "type") {
    pageType = value;
    return true;
  }
  return false;
}

}  // namespace vy
