#include "uPageNodeAttr.h"

namespace vy {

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
    if (!tryInt(value, v) || v < 1) return false;
    copy = v;
    return true;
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
