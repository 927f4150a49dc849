/*
 * Turns a barcode element's attributes into typed members through one table that pairs each
 * lower-case name with a small reader function. The base class walks the attributes and calls
 * setAttr, which finds the reader by name and passes its answer back for the log. The list of
 * attribute names comes from the same table, so a new row is enough to have an attribute both read
 * and listed.
 */
#include "uBarcodeAttr.h"

#include "uTypeConv.h"

namespace vy {

namespace {

// Indexed by EnumBarcodeType, so the order and number of names must match the enum.
constexpr const char* kTypeNames[] = {
    "JAN", "CODE39", "CODE93", "CODE128", "CTF",     "CUSTOMER",    "IATA",       "ITF",
    "NEC", "NW7",    "MATRIX", "UPC",     "QR_UTF8", "QR_UTF8_BOM", "QR_SHIFTJIS"};

// Characters of a UTF-8 text: the bytes that do not continue a sequence.
size_t codePoints(const std::string& text) {
  size_t n = 0;
  // Continuation bytes have 10 as their top two bits: "あ" is E3 81 82, of which only E3 counts,
  // giving 1.
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

const char* barcodeTypeName(EnumBarcodeType type) {
  // A number cast from outside the enum gives an empty text instead of a read past the table.
  if (type < BARCODE_JAN || type > BARCODE_QR_SHIFTJIS) return "";
  return kTypeNames[type];
}

CBarcodeAttr CBarcodeAttr::create(const XmlNode& element) {
  CBarcodeAttr attr;
  attr.read(element);
  return attr;
}

// The attributes a barcode element reads, by their lower-case names: each sets its member and
// answers whether the value was taken.
const std::vector<std::pair<std::string_view, CBarcodeAttr::Reader>>& CBarcodeAttr::readers() {
  // Built on the first call and shared by every reader afterwards; the lambdas capture nothing,
  // which lets them convert to the plain function pointer Reader.
  static const std::vector<std::pair<std::string_view, Reader>> table = {
      {"cd",
       [](CBarcodeAttr& a, const std::string& value) {
         // The fallback here is true while the member starts as false, so leaving the attribute
         // out differs from writing it with text that is no boolean.
         a.cd = strToBoolDefault(value, true);
         return true;
       }},
      {"data",
       [](CBarcodeAttr& a, const std::string& value) {
         a.data = value;
         // Empty data is reported as not used, so the log shows a barcode that was given nothing
         // to encode.
         return !value.empty();
       }},
      {"element",
       [](CBarcodeAttr& a, const std::string& value) { return tryFloat(value, a.element); }},
      {"height",
       [](CBarcodeAttr& a, const std::string& value) {
         a.height = value;
         return true;
       }},
      {"quietzone",
       [](CBarcodeAttr& a, const std::string& value) { return tryInt(value, a.quietZone); }},
      {"rotate",
       [](CBarcodeAttr& a, const std::string& value) { return tryFloat(value, a.rotate); }},
      {"startcode",
       [](CBarcodeAttr& a, const std::string& value) {
         // Exactly one character is taken; an empty value or "AB" is refused and the earlier start
         // code stays.
         if (codePoints(value) != 1) return false;
         a.startCode = value;
         return true;
       }},
      {"stopcode",
       [](CBarcodeAttr& a, const std::string& value) {
         if (codePoints(value) != 1) return false;
         a.stopCode = value;
         return true;
       }},
      {"type",
       [](CBarcodeAttr& a, const std::string& value) {
         // The position of the matching name is the enum value: "CODE39" is found at 1. No match
         // leaves the type as it was.
         for (int t = BARCODE_JAN; t <= BARCODE_QR_SHIFTJIS; ++t) {
           if (value == kTypeNames[t]) {
             a.barcodeType = static_cast<EnumBarcodeType>(t);
             return true;
           }
         }
         return false;
       }},
      {"width",
       [](CBarcodeAttr& a, const std::string& value) {
         a.width = value;
         return true;
       }},
      {"x",
       [](CBarcodeAttr& a, const std::string& value) {
         a.x = value;
         return true;
       }},
      {"y",
       [](CBarcodeAttr& a, const std::string& value) {
         a.y = value;
         return true;
       }},
  };
  return table;
}

std::vector<std::string_view> CBarcodeAttr::attributeNames() {
  std::vector<std::string_view> names;
  for (const auto& entry : readers()) names.push_back(entry.first);
  return names;
}

std::vector<std::string_view> CBarcodeAttr::typeNames() {
  return {std::begin(kTypeNames), std::end(kTypeNames)};
}

bool CBarcodeAttr::setAttr(const std::string& name, const std::string& value) {
  // The table's keys must be lower case, since only the incoming name is converted before the
  // comparison.
  const std::string n = lowerAscii(name);
  for (const auto& [readerName, reader] : readers())
    if (readerName == n) return reader(*this, value);
  return false;
}

}  // namespace vy
