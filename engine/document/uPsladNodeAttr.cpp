/*
 * The element's attributes are stored by exact, case-sensitive name: create runs the base class's
 * read, and setAttr puts one value in an integer or text field.
 */
#include "uPsladNodeAttr.h"

namespace vy {

CPsladNodeAttr CPsladNodeAttr::create(const XmlNode& element) {
  CPsladNodeAttr pslad;
  pslad.read(element);
  return pslad;
}

bool CPsladNodeAttr::setAttr(const std::string& name, const std::string& value) {
  // A number field whose value is not an integer keeps 0.
  int* number = name == "iDBSwitch"        ? &iDBSwitch
                : name == "iHeight"        ? &iHeight
                : name == "iWidth"         ? &iWidth
                : name == "iDefineUnit"    ? &iDefineUnit
                : name == "iSharingOption" ? &iSharingOption
                                           : nullptr;
  // A known name with a bad number answers false, just as an unknown name does.
  if (number) return tryInt(value, *number);
  if (name == "pName") {
    pName = value;
    return true;
  }
  if (name == "lpDevice") {
    lpDevice = value;
    return true;
  }
  return false;
}

}  // namespace vy
