#pragma once
// The attributes of one barcode element ("vyr:barcode" in a drawing, or a "barcode" child of a
// page): the symbology or QR text encoding, the data and the generator's options. The element's
// rectangle and transform are the drawing attribute reader's; "x", "y", "width" and "height"
// are only kept here as written.
//
// Names are compared after lower-casing A to Z, so any letter case is accepted; the "type"
// value must match exactly. A value that is not kept leaves the default in place and is logged
// as not used.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "uNodeAttr.h"

namespace vy {

enum EnumBarcodeType {
  BARCODE_JAN,
  BARCODE_CODE39,
  BARCODE_CODE93,
  BARCODE_CODE128,
  BARCODE_CTF,
  BARCODE_CUSTOMER,
  BARCODE_IATA,
  BARCODE_ITF,
  BARCODE_NEC,
  BARCODE_NW7,
  BARCODE_MATRIX,
  BARCODE_UPC,
  BARCODE_QR_UTF8,
  BARCODE_QR_UTF8_BOM,
  BARCODE_QR_SHIFTJIS,
};

// The "type" value of a member ("JAN", "QR_UTF8", ...).
const char* barcodeTypeName(EnumBarcodeType type);
inline bool isQrType(EnumBarcodeType type) {
  return type >= BARCODE_QR_UTF8 && type <= BARCODE_QR_SHIFTJIS;
}

class CBarcodeAttr : public CNodeAttr {
 public:
  // The defaults, read from no element.
  CBarcodeAttr() = default;
  static CBarcodeAttr create(const XmlNode& element);
  // The names of the attributes it reads (lower case), and the values of "type".
  static std::vector<std::string_view> attributeNames();
  static std::vector<std::string_view> typeNames();

  std::string x;
  std::string y;
  std::string width;
  std::string height;
  EnumBarcodeType barcodeType = BARCODE_JAN;
  std::string data;
  bool cd = false;
  std::string startCode = "A";
  std::string stopCode;
  double element = 2.0;  // wide-to-narrow ratio
  double rotate = 0;     // degrees
  int quietZone = 4;     // QR light margin, modules

 protected:
  bool setAttr(const std::string& name, const std::string& value) override;
  const char* className() const override { return "CBarcodeAttr"; }

 private:
  using Reader = bool (*)(CBarcodeAttr&, const std::string&);
  static const std::vector<std::pair<std::string_view, Reader>>& readers();
};

}  // namespace vy
