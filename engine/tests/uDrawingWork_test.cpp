// What drawing elements cost: the work done for a text area, barcodes and gradient fills grows
// with what the document holds, no faster, and each kind is cut by the page's work limit with
// one warning, the page keeping what it reached.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "FontSetup.h"
#include "LogLines.h"
#include "Recording.h"
#include "TextPieces.h"
#include "XmlDocument.h"
#include "uSvgChildNode.h"
#include "uTextAreaNode.h"
#include "uViewerContext.h"
#include "uVyMetafile.h"
#include "uVyrNode.h"

namespace vy {
namespace {

using test::occurrences;
using test::repeated;
using ::testing::HasSubstr;

std::string allLines(const test::LogLines& log) {
  std::string text;
  for (const std::string& l : log.lines()) text += l + "\n";
  return text;
}

std::string page(const std::string& body) {
  static const bool aliases = text::loadFontAliases(VY_SOURCE_DIR "/platform/text/vy-fonts.conf");
  EXPECT_TRUE(aliases);
  return "<vyr paper-type='A4'><page><svg xmlns='http://www.w3.org/2000/svg' xmlns:vyr='urn:vyr' "
         "width='210mm' height='297mm' viewBox='0 0 2100 2970'>" +
         body + "</svg></page></vyr>";
}

struct Drawn {
  int64_t used = 0;
  std::string log;
  bool page = false;
};

// The first page drawn as the viewer draws it, under `limit`.
Drawn draw(const std::string& document, int64_t limit) {
  XmlDocument xml;
  EXPECT_TRUE(xml.loadXml(document)) << xml.parseError();
  test::LogLines log;
  CHeadlessViewerContext context;
  context.options.pageWorkLimit = limit;
  CVyrNode vyr(context);
  vyr.create(xml, 0);
  CVyMetafile meta(vyr, 1, false);
  return {context.workBudget.used(), allLines(log), meta.fMeta != nullptr};
}

// The steps a text area takes to lay out its text (the layouter as the element's handler uses it).
size_t textAreaSteps(const std::string& area) {
  page("");  // the font aliases
  XmlDocument doc;
  EXPECT_TRUE(doc.loadXml("<svg>" + area + "</svg>"));
  CSvgChildNode node(0);
  node.attr().css.dpi = 254;
  gfx::Recording recording({0, 0, 2000, 2000});
  gfx::Graphics graphics(recording);
  XmlDocument empty;
  empty.loadXml("<svg/>");
  node.readNodes(empty.documentElement(), graphics);  // gives the node its graphics
  const XmlNode element = doc.documentElement().firstChild();
  CSvgAttr attr(node.attr(), &node);
  attr.readAttrs(attributeList(element));
  CTextAreaNode layouter;
  layouter.addPath(node, element, attr);
  return layouter.layoutSteps();
}

std::string qrCode(int i) {
  const std::string data = (std::to_string(100000 + i) + std::string(1000, 'q')).substr(0, 1000);
  return "<vyr:barcode x='" + std::to_string(i % 8 * 250) + "' y='" + std::to_string(i / 8 * 250) +
         "' width='240' height='240' type='QR_UTF8' data='" + data + "'/>";
}

std::string code128(int i) {
  std::string data;
  while (data.size() < 300) data += std::to_string(1000000 + i);
  return "<vyr:barcode y='" + std::to_string(i % 29 * 100) +
         "' width='2000' height='90' type='CODE128' startcode='C' data='" + data.substr(0, 300) +
         "'/>";
}

// A customer barcode reads only its first 20 characters: what grows with its data is the charge
// for the data alone.
std::string customerBarcode(int bytes) {
  return "<vyr:barcode width='600' height='60' type='CUSTOMER' data='" +
         std::string(size_t(bytes), '7') + "'/>";
}

const std::string kGradient =
    "<defs><linearGradient id='g'><stop offset='0' stop-color='red'/>"
    "<stop offset='1' stop-color='blue'/></linearGradient></defs>";

std::string gradientFill(int i) {
  return "<rect x='" + std::to_string(i % 200 * 10) + "' y='" + std::to_string(i / 200 * 10) +
         "' width='8' height='8' fill='url(#g)'/>";
}

std::string gradientFillOfItsOwnSize(int i) {
  return "<rect x='" + std::to_string(i % 200 * 10) + "' y='" + std::to_string(i / 200 * 10) +
         "' width='" + std::to_string(4 + i * 0.01) + "' height='8' fill='url(#g)'/>";
}

std::string textArea(int words) {
  return "<textArea x='0' y='0' width='2000' height='2000' font-size='10' "
         "font-family='IPAGothic'>" +
         repeated(words, [](int) { return std::string("abcdefghi "); }) + "</textArea>";
}

// Each case read at n and 8n: the work the code counts (the page's work units, or the text area's
// layout steps) grows eight times at most, and it grows.
TEST(DrawingWorkTest, WorkGrowsLinearlyWithWhatTheDocumentHolds) {
  constexpr int64_t kUnlimited = int64_t{1} << 40;
  struct Case {
    const char* name;
    int n;
    std::function<double(int)> work;
  } cases[] = {
      // One word that passes the edge again and again: every letter past it starts a line.
      {"text area, one long word", 2000,
       [](int n) {
         return double(
             textAreaSteps("<textArea width='600' height='2000' font-size='20' "
                           "font-family='IPAGothic'>" +
                           std::string(size_t(n), 'a') + "</textArea>"));
       }},
      // Narrower than a letter: each letter on a line of its own.
      {"text area, one letter a line", 2000,
       [](int n) {
         return double(
             textAreaSteps("<textArea width='5' height='2000' font-size='20' "
                           "font-family='IPAGothic'>" +
                           std::string(size_t(n), 'a') + "</textArea>"));
       }},
      {"text area, words", 200,
       [](int n) { return double(draw(page(textArea(n)), kUnlimited).used); }},
      {"qr codes", 2,
       [](int n) { return double(draw(page(repeated(n, qrCode)), kUnlimited).used); }},
      {"code 128", 4,
       [](int n) { return double(draw(page(repeated(n, code128)), kUnlimited).used); }},
      {"barcode data", 1000,
       [](int n) { return double(draw(page(customerBarcode(n)), kUnlimited).used); }},
      {"gradient fills", 50,
       [](int n) {
         return double(draw(page(kGradient + repeated(n, gradientFill)), kUnlimited).used);
       }},
      {"gradient fills, sizes of their own", 20,
       [](int n) {
         return double(
             draw(page(kGradient + repeated(n, gradientFillOfItsOwnSize)), kUnlimited).used);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double small = c.work(c.n);
    const double large = c.work(8 * c.n);
    EXPECT_GT(small, 0);
    EXPECT_GT(large, 4 * small);
    EXPECT_LE(large, 8 * small + 8);
  }
}

// Past the limit a page is cut with one warning, naming the work that met it, and keeps what it
// drew; a barcode is drawn whole or not at all, so it never takes the page past the limit.
TEST(DrawingWorkTest, EachKindIsCutByThePageWorkLimit) {
  struct Case {
    const char* name;
    std::string document;
    const char* what;
    int64_t over;  // how far past the limit the page may end
  } cases[] = {
      {"text area letters",
       page("<textArea width='600' height='60' font-size='20'>" + std::string(30000, 'a') +
            "</textArea>"),
       "text", 0},
      {"text area glyphs", page(textArea(300)), "glyph", 10},
      {"qr codes", page(repeated(20, qrCode)), "barcode", 0},
      {"code 128", page(repeated(40, code128)), "barcode", 0},
      {"gradient fills", page(kGradient + repeated(2000, gradientFill)), "element", 2},
      {"gradient fills, sizes of their own",
       page(kGradient + repeated(500, gradientFillOfItsOwnSize)), "", 12},
  };
  constexpr int64_t kLimit = 2000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Drawn d = draw(c.document, kLimit);
    EXPECT_TRUE(d.page);
    EXPECT_THAT(d.log, HasSubstr("page cut: work limit reached.:" + std::string(c.what)));
    EXPECT_EQ(occurrences(d.log, "page cut"), 1);
    EXPECT_GE(d.used, kLimit);
    EXPECT_LE(d.used, kLimit + c.over);
  }
}

// Every symbology at the default limit: data that the page can pay for is encoded and drawn or
// refused with a warning (the Code 128 of 200,000 digits once overflowed its check sum and read
// outside its table); data that it cannot is refused before any of it is encoded, the page cut
// with the budget's warning.
TEST(DrawingWorkTest, BarcodeDataIsChargedBeforeItIsEncoded) {
  struct Symbology {
    const char* attributes;
    char fill;
    bool drawnWhenLong;
  } symbologies[] = {
      {"type='JAN'", '5', false},
      {"type='UPC'", '0', false},
      {"type='CODE39' cd='yes'", '%', false},
      {"type='CODE93'", 'Z', false},
      {"type='CODE128' startcode='B'", '~', false},
      {"type='CODE128' startcode='C'", '1', false},
      {"type='CTF' cd='yes'", '9', false},
      {"type='CUSTOMER'", '-', true},
      {"type='IATA'", '9', false},
      {"type='ITF' cd='yes'", '9', false},
      {"type='NEC' cd='yes'", '9', false},
      {"type='NW7' cd='yes'", '+', false},
      {"type='MATRIX' cd='yes'", '9', false},
      {"type='QR_UTF8'", 'q', false},
      {"type='QR_UTF8_BOM'", 'q', false},
      {"type='QR_SHIFTJIS'", 'q', false},
  };
  const size_t pastTheLimit = size_t(CWorkBudget::kDefaultLimit) * 10;
  for (const Symbology& s : symbologies) {
    for (size_t bytes : {size_t(200'000), pastTheLimit}) {
      SCOPED_TRACE(std::string(s.attributes) + " " + std::to_string(bytes));
      const Drawn d =
          draw(page("<vyr:barcode width='2000' height='300' " + std::string(s.attributes) +
                    " data='" + std::string(bytes, s.fill) + "'/>"),
               CWorkBudget::kDefaultLimit);
      EXPECT_TRUE(d.page);
      if (bytes == pastTheLimit) {
        EXPECT_THAT(d.log, HasSubstr("page cut: work limit reached.:barcode"));
        EXPECT_THAT(d.log, ::testing::Not(HasSubstr("not encoded")));
        EXPECT_EQ(d.used, CWorkBudget::kDefaultLimit);
      } else {
        EXPECT_EQ(occurrences(d.log, "page cut"), 0);
        EXPECT_EQ(occurrences(d.log, "not encoded"), s.drawnWhenLong ? 0 : 2);
        EXPECT_GE(d.used, int64_t(bytes / 10));
      }
    }
  }
}

// At the default limit: the word of the document, two million letters, whose layout
// once searched back to the word's start at every letter past the edge.
TEST(DrawingWorkTest, ALongWordIsCutAtTheDefaultLimit) {
  const Drawn d = draw(page("<textArea width='1500' height='60' font-size='40'>" +
                            std::string(2'100'000, 'a') + "</textArea>"),
                       CWorkBudget::kDefaultLimit);
  EXPECT_TRUE(d.page);
  EXPECT_THAT(d.log, HasSubstr("page cut: work limit reached.:text"));
  EXPECT_EQ(occurrences(d.log, "page cut"), 1);
  EXPECT_EQ(d.used, CWorkBudget::kDefaultLimit);
}

}  // namespace
}  // namespace vy
