// The readers of the "dialog", "pslad" and "page" elements.
#include <functional>
#include <gtest/gtest.h>

#include "LogLines.h"
#include "uNodeAttrDialog.h"
#include "uPageNodeAttr.h"
#include "uPsladNodeAttr.h"

namespace vy {
namespace {

// Parses a one-element document and gives its root to the reader's factory. The reader outlives
// the local document, and the page test still asks it for its node, so a node has to stay usable
// after the XmlDocument is gone.
template <class Reader>
Reader readElement(const std::string& xml, size_t* warnings = nullptr) {
  XmlDocument doc;
  EXPECT_TRUE(doc.loadXml(xml)) << doc.parseError();
  // Starts after the parse, so the count covers only what is logged while the reader is built.
  test::LogLines logLines;
  // The factories differ in spelling, Create and create. if constexpr drops the branch that would
  // not compile for this Reader, and returning from a lambda initializes r without needing a
  // default constructor.
  Reader r = [&] {
    if constexpr (std::is_same_v<Reader, CPageNodeAttr>)
      return Reader::Create(doc.documentElement());
    else return Reader::create(doc.documentElement());
  }();
  if (warnings) *warnings = logLines.lines().size();
  return r;
}

// A null node gives a dialog that is neither set nor visible, while an empty element gives one
// that is both. A page number of -1 stands for an attribute that was not given.
TEST(CNodeAttrDialogTest, DefaultsWithAndWithoutElement) {
  CNodeAttrDialog none = CNodeAttrDialog::create(XmlNode());
  EXPECT_FALSE(none.isSet);
  EXPECT_FALSE(none.visible);
  EXPECT_EQ(none.copy, 1);
  EXPECT_EQ(none.fromPage, -1);
  EXPECT_EQ(none.toPage, -1);
  EXPECT_FALSE(none.sort);

  CNodeAttrDialog empty = readElement<CNodeAttrDialog>("<dialog/>");
  EXPECT_TRUE(empty.isSet);
  EXPECT_TRUE(empty.visible);
  EXPECT_EQ(empty.copy, 1);
  EXPECT_EQ(empty.fromPage, -1);
  EXPECT_EQ(empty.toPage, -1);
  EXPECT_TRUE(empty.enable);
}

// Attribute names are case-sensitive: "Copy" is warned about and leaves copy at 1. Switch values
// ignore case, and an unrecognized one brings no warning. A copy count of 0 is kept here, unlike
// in the page element.
TEST(CNodeAttrDialogTest, ReadsEachAttribute) {
  using Check = std::function<void(const CNodeAttrDialog&)>;
  struct Case {
    std::string attributes;
    Check check;
    // Log lines expected while the element is read, for example 1 for copy="x", which falls back
    // to 1.
    size_t warnings;
  } cases[] = {
      {"copy=\"0\"", [](auto& d) { EXPECT_EQ(d.copy, 0); }, 0},
      {"copy=\"x\"", [](auto& d) { EXPECT_EQ(d.copy, 1); }, 1},
      {"Copy=\"3\"", [](auto& d) { EXPECT_EQ(d.copy, 1); }, 1},
      {"from=\"2\" to=\"5\" maxCopy=\"9\"",
       [](auto& d) {
         EXPECT_EQ(d.fromPage, 2);
         EXPECT_EQ(d.toPage, 5);
         EXPECT_EQ(d.maxCopy, 9);
       },
       0},
      {"enable=\"no\"", [](auto& d) { EXPECT_FALSE(d.enable); }, 0},
      {"enable=\"1\"", [](auto& d) { EXPECT_FALSE(d.enable); }, 0},
      {"enable=\"\"", [](auto& d) { EXPECT_FALSE(d.enable); }, 0},
      {"sort=\"Yes\" enablePrintRange=\"true\" enablePrintCopy=\"TRUE\"",
       [](auto& d) {
         EXPECT_TRUE(d.sort);
         EXPECT_TRUE(d.enablePrintRange);
         EXPECT_TRUE(d.enablePrintCopy);
       },
       0},
      {"enableSelectPrinter=\"x\" enablePrinterProperty=\"no\"",
       [](auto& d) {
         // For this switch "x" means off, just as "1" and an empty value do for enable. visible
         // differs: "maybe" leaves it on.
         EXPECT_FALSE(d.enableSelectPrinter);
         EXPECT_FALSE(d.enablePrinterProperty);
       },
       0},
      {"visible=\"maybe\"", [](auto& d) { EXPECT_TRUE(d.visible); }, 0},
      {"visible=\"FALSE\"",
       [](auto& d) {
         EXPECT_FALSE(d.visible);
         // isSet still tells a hidden dialog from a missing element, where both flags are false.
         EXPECT_TRUE(d.isSet);
       },
       0},
  };
  for (const Case& c : cases) {
    // The checks don't print their attributes, so the trace names the failing row.
    SCOPED_TRACE(c.attributes);
    size_t warnings = 0;
    c.check(readElement<CNodeAttrDialog>("<dialog " + c.attributes + "/>", &warnings));
    EXPECT_EQ(warnings, c.warnings);
  }
}

// A page's copy count must be at least 1: "0" is replaced by 1 with a warning, and "3" is taken as
// it is.
TEST(CPageNodeAttrTest, ReadsEachAttribute) {
  using Check = std::function<void(const CPageNodeAttr&)>;
  struct Case {
    std::string attributes;
    Check check;
    size_t warnings;
  } cases[] = {
      {"",
       [](auto& p) {
         EXPECT_EQ(p.copy, 1);
         EXPECT_EQ(p.id, "");
         EXPECT_EQ(p.pageType, "");
       },
       0},
      {"copy=\"0\"", [](auto& p) { EXPECT_EQ(p.copy, 1); }, 1},
      {"copy=\"3\"", [](auto& p) { EXPECT_EQ(p.copy, 3); }, 0},
      {"Copy=\"3\"", [](auto& p) { EXPECT_EQ(p.copy, 1); }, 1},
      {"type=\"Hidden\" id=\"bg\" chapter-name=\"c\" printnum=\"1\"",
       [](auto& p) {
         // The type keeps its case as written. printnum has no check of its own, but the expected
         // count of 0 shows that the name is accepted without a warning.
         EXPECT_EQ(p.pageType, "Hidden");
         EXPECT_EQ(p.id, "bg");
         EXPECT_EQ(p.chapterName, "c");
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    size_t warnings = 0;
    CPageNodeAttr p = readElement<CPageNodeAttr>("<page " + c.attributes + "/>", &warnings);
    c.check(p);
    EXPECT_EQ(p.nowNode().nodeName(), "page");
    EXPECT_EQ(warnings, c.warnings);
  }
}

TEST(CPsladNodeAttrTest, ReadsNumbersAndTexts) {
  size_t warnings = 0;
  CPsladNodeAttr p = readElement<CPsladNodeAttr>(
      "<pslad iDBSwitch=\"1\" iHeight=\"2970\" iWidth=\"x\" iDefineUnit=\"3\" iSharingOption=\"4\" "
      "pName=\"form\" lpDevice=\"dev\" idbswitch=\"9\"/>",
      &warnings);
  EXPECT_EQ(p.iDBSwitch, 1);
  EXPECT_EQ(p.iHeight, 2970);
  EXPECT_EQ(p.iWidth, 0);
  EXPECT_EQ(p.iDefineUnit, 3);
  EXPECT_EQ(p.iSharingOption, 4);
  EXPECT_EQ(p.pName, "form");
  EXPECT_EQ(p.lpDevice, "dev");
  // One warning is for iWidth="x", which is no number and gives 0. The other is for idbswitch,
  // which differs from iDBSwitch in case and so must not replace its 1 with 9.
  EXPECT_EQ(warnings, 2u);
}

}  // namespace
}  // namespace vy
