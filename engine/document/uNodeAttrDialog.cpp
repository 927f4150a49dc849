/*
 * Reads copy counts, a page range and on/off flags from an element's attributes, with names
 * matched in exact letter case.
 */
#include "uNodeAttrDialog.h"

#include "uTypeConv.h"

namespace vy {

CNodeAttrDialog CNodeAttrDialog::create(const XmlNode& element) {
  CNodeAttrDialog dialog;
  // Set before reading, so that an element without attributes still counts as set and visible, and
  // a "visible" attribute can still override the default.
  if (element) {
    dialog.isSet = true;
    dialog.visible = true;
  }
  dialog.read(element);
  return dialog;
}

bool CNodeAttrDialog::setAttr(const std::string& name, const std::string& value) {
  isSet = true;
  if (name == "copy") return tryInt(value, copy);
  if (name == "from") return tryInt(value, fromPage);
  if (name == "to") return tryInt(value, toPage);
  if (name == "maxCopy") return tryInt(value, maxCopy);
  // Finds the member a flag name stands for, so the flags share one assignment; null means the
  // name is none of them.
  bool* flag = name == "enable"                  ? &enable
               : name == "enableSelectPrinter"   ? &enableSelectPrinter
               : name == "enablePrinterProperty" ? &enablePrinterProperty
               : name == "enablePrintRange"      ? &enablePrintRange
               : name == "enablePrintCopy"       ? &enablePrintCopy
               : name == "sort"                  ? &sort
                                                 : nullptr;
  // No fallback applies to these flags: text that isYesOrTrue does not accept switches the flag
  // off, whatever its default.
  if (flag) {
    *flag = isYesOrTrue(value);
    return true;
  }
  if (name == "visible") {
    visible = strToBoolDefault(value, true);
    return true;
  }
  return false;
}

}  // namespace vy
