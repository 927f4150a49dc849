/*
 * Checks how the attributes of a barcode element become the fields of CBarcodeAttr, and that an
 * attribute which cannot be used is reported. Each test hands an attribute string to readBarcode,
 * which parses it as one element, runs CBarcodeAttr::create on it and counts the lines logged
 * meanwhile. That count stands for the unused attributes, so the tests check the value and the
 * report together.
 */
#include "uBarcodeAttr.h"

#include <gtest/gtest.h>

#include <functional>

#include "LogLines.h"

namespace vy {
namespace {

struct Read {
  CBarcodeAttr attr;
  // Lines logged while attr was built: the tests expect one for an attribute that was not used,
  // none otherwise.
  size_t notUsed = 0;
};

// The string is pasted into the tag as it stands, so it must bring its own quotes. A failed parse
// is reported but does not end the test.
Read readBarcode(const std::string& attributes) {
  XmlDocument doc;
  EXPECT_TRUE(doc.loadXml("<barcode " + attributes + "/>")) << doc.parseError();
  test::LogLines lines;
  Read r{CBarcodeAttr::create(doc.documentElement())};
  r.notUsed = lines.lines().size();
  return r;
}

TEST(CBarcodeAttrTest, DefaultsWithoutAttributes) {
  Read r = readBarcode("");
  EXPECT_EQ(r.attr.barcodeType, BARCODE_JAN);
  EXPECT_EQ(r.attr.data, "");
  EXPECT_FALSE(r.attr.cd);
  EXPECT_EQ(r.attr.startCode, "A");
  EXPECT_EQ(r.attr.stopCode, "");
  EXPECT_EQ(r.attr.element, 2.0);
  EXPECT_EQ(r.attr.rotate, 0.0);
  EXPECT_EQ(r.attr.quietZone, 4);
  EXPECT_EQ(r.notUsed, 0u);
}

TEST(CBarcodeAttrTest, EveryTypeByItsExactName) {
  // Relies on the enumerators having no gaps between these two; a type added after the last is not
  // covered until the bound moves.
  for (int t = BARCODE_JAN; t <= BARCODE_QR_SHIFTJIS; ++t) {
    const auto type = static_cast<EnumBarcodeType>(t);
    SCOPED_TRACE(barcodeTypeName(type));
    Read r = readBarcode(std::string("type='") + barcodeTypeName(type) + "'");
    EXPECT_EQ(r.attr.barcodeType, type);
    EXPECT_EQ(r.notUsed, 0u);
  }
}

// The options one attribute at a time: the field it leaves and whether it counts as used.
TEST(CBarcodeAttrTest, ValuesKeptOrLeftAtTheirDefaults) {
  // Attribute names match in any case, but a type value must match exactly. A start code is one
  // character, not one byte: the two bytes C3 A9 pass, AB does not. An empty data or stopcode
  // counts as unused, an empty height as used.
  struct Case {
    std::string attribute;
    std::function<bool(const CBarcodeAttr&)> holds;
    bool used;
  } cases[] = {
      {"type='qr_utf8'", [](auto& a) { return a.barcodeType == BARCODE_JAN; }, false},
      {"TYPE='CODE39'", [](auto& a) { return a.barcodeType == BARCODE_CODE39; }, true},
      {"startcode='AB'", [](auto& a) { return a.startCode == "A"; }, false},
      {"startCode='C'", [](auto& a) { return a.startCode == "C"; }, true},
      {"startcode='x'", [](auto& a) { return a.startCode == "x"; }, true},
      {"startcode='\xC3\xA9'", [](auto& a) { return a.startCode == "\xC3\xA9"; }, true},
      {"stopcode=''", [](auto& a) { return a.stopCode.empty(); }, false},
      {"STOPCODE='D'", [](auto& a) { return a.stopCode == "D"; }, true},
      {"cd='0'", [](auto& a) { return a.cd; }, true},
      {"cd='yes'", [](auto& a) { return a.cd; }, true},
      {"cd='No'", [](auto& a) { return !a.cd; }, true},
      {"cd='FALSE'", [](auto& a) { return !a.cd; }, true},
      {"quietzone='6mm'", [](auto& a) { return a.quietZone == 4; }, false},
      {"quietzone='abc'", [](auto& a) { return a.quietZone == 4; }, false},
      {"QuietZone='0'", [](auto& a) { return a.quietZone == 0; }, true},
      {"element='2,5'", [](auto& a) { return a.element == 2.0; }, false},
      {"element='2.5'", [](auto& a) { return a.element == 2.5; }, true},
      {"rotate='-90'", [](auto& a) { return a.rotate == -90.0; }, true},
      {"rotate='quarter'", [](auto& a) { return a.rotate == 0.0; }, false},
      {"data=''", [](auto& a) { return a.data.empty(); }, false},
      {"Data='AB 12'", [](auto& a) { return a.data == "AB 12"; }, true},
      {"x='1cm'", [](auto& a) { return a.x == "1cm"; }, true},
      {"Y='2'", [](auto& a) { return a.y == "2"; }, true},
      {"width='abc'", [](auto& a) { return a.width == "abc"; }, true},
      {"height=''", [](auto& a) { return a.height.empty(); }, true},
      {"vyr:barcode_data='123'", [](auto& a) { return a.data.empty(); }, false},
      {"vyr:barcode_type='QR_UTF8'", [](auto& a) { return a.barcodeType == BARCODE_JAN; }, false},
      {"fill='red'", [](auto&) { return true; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attribute);
    Read r = readBarcode(c.attribute);
    EXPECT_TRUE(c.holds(r.attr));
    EXPECT_EQ(r.notUsed, c.used ? 0u : 1u);
  }
}

}  // namespace
}  // namespace vy
