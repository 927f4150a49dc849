/*
 * Converts the root's attributes to typed fields, one setAttr call per attribute. The answer is
 * false for an unknown name and for a refused value, and several refused values also put the
 * default back. Both "dpi" and "editor" write dpi, so their order decides which one holds.
 */
#include "uVyrNodeAttr2.h"

#include <cmath>

#include "uLog.h"
#include "uStrUtils.h"
#include "uTypeConv.h"

namespace vy {

CVyrNodeAttr CVyrNodeAttr::create(const XmlNode& root) {
  CVyrNodeAttr attr;
  attr.read(root);
  return attr;
}

bool CVyrNodeAttr::setAttr(const std::string& attrName, const std::string& value) {
  const std::string name = lowerAscii(attrName);
  if (name == "auto-print") {
    isAutoPrint = strToBoolDefault(value, false);
    return true;
  }
  if (name == "auto-pdf-filename") {
    autoPdfFilename = value;
    return true;
  }
  if (name == "dpi") {
    // Pixel lengths are divided by it: only a finite value above 0 is taken.
    double v = 0;
    if (tryFloat(value, v) && v > 0) {
      dpi = v;
      return true;
    }
    // A refused value discards an earlier dpi too, even the 90 that "editor" set.
    dpi = 96;
    return false;
  }
  if (name == "dedicated-papername") {
    dedicated_paper_name = value;
    return true;
  }
  if (name == "editor") {
    std::string v = lowerAscii(value);
    if (v != "inkscape" && v != "inkscape0.46") return false;
    isInkscape = true;
    dpi = 90;
    return true;
  }
  if (name == "fitsvg" || name == "fit-svg") {
    // Reset first, so that an unknown word leaves no fit from an earlier attribute.
    paperFit = PAPER_FIT_NONE;
    std::string v = lowerAscii(value);
    if (v == "width") paperFit = PAPER_FIT_WIDTH;
    else if (v == "height") paperFit = PAPER_FIT_HEIGHT;
    else if (v == "both") paperFit = PAPER_FIT_BOTH;
    else return false;
    return true;
  }
  if (name == "height" || name == "width") {
    double& field = name == "height" ? height : width;
    double v = 0;
    if (tryFloat(value, v)) {
      field = v;
      return true;
    }
    // Falls back to A4, 210 by 297 mm in tenths.
    field = name == "height" ? 2970 : 2100;
    return false;
  }
  if (name == "orientation") {
    orientation = value;
    return true;
  }
  if (name == "paper-name") {
    paperName = value;
    return true;
  }
  if (name == "paper-type") {
    paperTypeValue = value;
    return true;
  }
  if (name == "print") {
    // An unreadable value leaves printing allowed, whereas "auto-print" falls back to off.
    canPrint = strToBoolDefault(value, true);
    return true;
  }
  if (name == "pslad") {
    pslad = value;
    return true;
  }
  if (name == "printername") {
    printerName = value;
    return true;
  }
  if (name == "title") {
    title = value;
    return true;
  }
  if (name == "tray_number") {
    return tryInt(value, trayNumber);
  }
  if (name == "version") {
    // The -1 default sends unreadable text and negative numbers down the same error path; 0 is
    // accepted.
    double v = strToFloatDefault(value, -1);
    if (v < 0) {
      version = 0;
      log.error(className(), "check version format. format : #.####", value);
      return false;
    }
    version = v;
    return true;
  }
  // Namespace declarations are accepted without being stored, so they do not count as unknown
  // names.
  if (CString::startsWith(name, "xmlns:")) return true;
  return false;
}

}  // namespace vy
