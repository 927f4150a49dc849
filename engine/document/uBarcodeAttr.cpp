#include "uBarcodeAttr.h"

#include "uTypeConv.h"

namespace vy {

namespace {

constexpr const char* kTypeNames[] = {
    "JAN", "CODE39", "CODE93", "CODE128", "CTF",     "CUSTOMER",    "IATA",       "ITF",
    "NEC", "NW7",    "MATRIX", "UPC",     "QR_UTF8", "QR_UTF8_BOM", "QR_SHIFTJIS"};

// Characters of a UTF-8 text: the bytes that do not continue a sequence.
size_t codePoints(const std::string& text) {
  size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

const char* barcodeTypeName(EnumBarcodeType type) {
  if (type < BARCODE_JAN || type > BARCODE_QR_SHIFTJIS) return "";
  return kTypeNames[type];
}

CBarcodeAttr CBarcodeAttr::create(const XmlNode& element) {
  CBarcodeAttr attr;
  attr.read(element);
  return attr;
}

bool CBarcodeAttr::setAttr(const std::string& name, const std::string& value) {
  const std::string n = lowerAscii(name);
  if (n.empty()) return false;
  switch (n[0]) {
    case 'c':
      if (n == "cd") {
        cd = strToBoolDefault(value, true);
        return true;
      }
      break;
    case 'd':
      if (n == "data") {
        data = value;
        return !value.empty();
      }
      break;
    case 'e':
      if (n == "element") return tryFloat(value, element);
      break;
    case 'h':
      if (n == "height") {
        height = value;
        return true;
      }
      break;
    case 'q':
      if (n == "quietzone") return tryInt(value, quietZone);
      break;
    case 'r':
      if (n == "rotate") return tryFloat(value, rotate);
      break;
    case 's':
      if (n == "startcode" || n == "stopcode") {
        if (codePoints(value) != 1) return false;
        (n == "startcode" ? startCode : stopCode) = value;
        return true;
      }
      break;
    case 't':
      if (n == "type") {
        for (int t = BARCODE_JAN; t <= BARCODE_QR_SHIFTJIS; ++t) {
          if (value == kTypeNames[t]) {
            barcodeType = static_cast<EnumBarcodeType>(t);
            return true;
          }
        }
      }
      break;
    case 'w':
      if (n == "width") {
        width = value;
        return true;
      }
      break;
    case 'x':
      if (n == "x") {
        x = value;
        return true;
      }
      break;
    case 'y':
      if (n == "y") {
        y = value;
        return true;
      }
      break;
    default: break;
  }
  return false;
}

}  // namespace vy
