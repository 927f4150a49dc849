#pragma once
// The "pslad" element: the parameters handed to the printer vendor's settings library.

#include <string>

#include "uNodeAttr.h"

namespace vy {

class CPsladNodeAttr : public CNodeAttr {
 public:
  CPsladNodeAttr() = default;
  static CPsladNodeAttr create(const XmlNode& element);

  int iDBSwitch = 0;
  int iHeight = 0;
  int iWidth = 0;
  int iDefineUnit = 0;
  int iSharingOption = 0;
  std::string pName;
  std::string lpDevice;

 protected:
  bool setAttr(const std::string& name, const std::string& value) override;
  const char* className() const override { return "CPsladNodeAttr"; }
};

}  // namespace vy
