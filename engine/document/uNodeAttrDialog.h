#pragma once
// The "dialog" element: the settings of automatic printing. Names are matched exactly.

#include "uNodeAttr.h"

namespace vy {

class CNodeAttrDialog : public CNodeAttr {
 public:
  // No "dialog" element: one copy, the whole range, no collation and no dialog.
  CNodeAttrDialog() = default;
  // On an element, `isSet` and `visible` start true; on a null node the defaults stay.
  static CNodeAttrDialog create(const XmlNode& element);

  int copy = 1;
  int fromPage = -1;
  int toPage = -1;
  bool sort = false;
  bool enable = true;
  bool enableSelectPrinter = true;
  bool enablePrinterProperty = true;
  bool enablePrintRange = false;
  bool enablePrintCopy = false;
  int maxCopy = -1;
  bool isSet = false;
  bool visible = false;

 protected:
  bool setAttr(const std::string& name, const std::string& value) override;
  const char* className() const override { return "CNodeAttrDialog"; }
};

}  // namespace vy
