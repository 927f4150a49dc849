#pragma once
// The attributes of one "page" element. Names are matched exactly.

#include <string>

#include "uNodeAttr.h"

namespace vy {

class CPageNodeAttr : public CNodeAttr {
 public:
  CPageNodeAttr() = default;
  static CPageNodeAttr Create(const XmlNode& element);

  // The page element.
  const XmlNode& nowNode() const { return node; }

  std::string pageType;
  int copy = 1;
  std::string chapterName;
  std::string id;

 protected:
  bool setAttr(const std::string& name, const std::string& value) override;
  const char* className() const override { return "CPageNodeAttr"; }
};

}  // namespace vy
