// What drawing elements cost: the work done for a text area, tspans, barcodes, gradient fills,
// glyph outlines, pattern fills and pictures grows with what the document holds, no faster, and
// each kind is cut by the page's work limit with one warning, the page keeping what it reached.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include "FontSetup.h"
#include "GlyphFont.h"
#include "LogLines.h"
#include "Output.h"
#include "Recording.h"
#include "TextPieces.h"
#include "WorkMeter.h"
#include "XmlDocument.h"
#include "uBase64Util.h"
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
using ::testing::Not;

std::string allLines(const test::LogLines& log) {
  std::string text;
  for (const std::string& l : log.lines()) text += l + "\n";
  return text;
}

std::string page(const std::string& body) {
  static const bool aliases = text::loadFontAliases(VY_SOURCE_DIR "/platform/text/vy-fonts.conf");
  EXPECT_TRUE(aliases);
  return "<vyr paper-type='A4'><page><svg xmlns='http://www.w3.org/2000/svg' xmlns:vyr='urn:vyr' "
         "xmlns:xlink='http://www.w3.org/1999/xlink' width='210mm' height='297mm' viewBox='0 0 2100 2970'>" +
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

// A QR code of `bytes` bytes at the i-th place; its text of its own unless `text` is given.
std::string qrCode(int i, size_t bytes = 1000, int text = -1) {
  const std::string data =
      (std::to_string(100000 + (text < 0 ? i : text)) + std::string(bytes, 'q')).substr(0, bytes);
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

// An SVG font whose one glyph holds `segments` segments, and a text of `uses` of it: each use
// copies the whole outline into the text's path. The glyphs are small enough to stay on the page.
std::string heavyGlyph(int segments, int uses) {
  return "<font horiz-adv-x='500'><font-face font-family='heavy' units-per-em='1000'/>"
         "<glyph unicode='A' d='M0 0" +
         repeated(segments / 2, [](int) { return std::string(" L10 700 20 0"); }) +
         "'/></font><text x='10' y='100' font-family='heavy' font-size='1'>" +
         std::string(size_t(uses), 'A') + "</text>";
}

// An SVG font of `glyphs` glyphs of a few segments each, each filed under a character of its
// own, and a text of a few of them.
std::string manyGlyphs(int glyphs) {
  return "<font horiz-adv-x='500'><font-face font-family='many' units-per-em='1000'/>" +
         repeated(glyphs,
                  [](int i) {
                    return "<glyph unicode='&#" + std::to_string(0x3400 + i) +
                           ";' d='M0 0 L10 700 20 0 Z'/>";
                  }) +
         "</font><text x='10' y='100' font-family='many' font-size='1'>&#x3400;a&#x3401;</text>";
}

std::string stops(int n) {
  return repeated(n, [n](int i) {
    return "<stop offset='" + std::to_string(double(i) / n) + "' stop-color='#" +
           (i % 2 ? "ff0000" : "0000ff") + "'/>";
  });
}

// Every fill writes a shading of every stop: sizes of their own, or a gradient in user units.
std::string stopsOnSizes(int fills) {
  return "<defs><linearGradient id='g'>" + stops(100) + "</linearGradient></defs>" +
         repeated(fills, gradientFillOfItsOwnSize);
}

std::string stopsInUserSpace(int fills) {
  return "<defs><linearGradient id='g' gradientUnits='userSpaceOnUse' x2='5'>" + stops(100) +
         "</linearGradient></defs>" + repeated(fills, [](int) {
           return std::string("<rect x='10' y='10' width='8' height='8' fill='url(#g)'/>");
         });
}

// Every fill replays the tile, which holds a path of `segments` segments.
std::string patternReplays(int segments, int fills) {
  return "<defs><pattern id='g' width='4' height='4'><path fill='none' stroke='red' d='M0 0" +
         repeated(segments / 2, [](int) { return std::string(" L1 3 2 0"); }) +
         "'/></pattern></defs>" + repeated(fills, gradientFill);
}

// One picture of `side` x `side` pixels drawn by `draws` uses of it.
// A picture of side x side pixels drawn `draws` times, each `drawn` units wide and high.
std::string pictureDraws(int side, int draws, int drawn = 8) {
  static std::map<int, std::string> pngs;
  std::string& png = pngs[side];
  if (png.empty()) {
    gfx::Recording picture({0, 0, double(side), double(side)});
    {
      gfx::Graphics g(picture);
      gfx::Path all;
      all.addRectangle(picture.frame());
      g.fillPath(gfx::SolidBrush(gfx::Color{0xFF2080C0}), all);
    }
    const std::string file = testing::TempDir() + "picture.png";
    EXPECT_TRUE(gfx::writePng(picture, file, 254));
    std::ifstream in(file, std::ios::binary);
    png = CBase64Util::encode(std::string(std::istreambuf_iterator<char>(in), {}));
  }
  const std::string size = std::to_string(drawn);
  return "<defs><image id='p' width='" + size + "' height='" + size +
         "' xlink:href='data:;base64," + png + "'/></defs>" + repeated(draws, [](int i) {
           return "<use xlink:href='#p' x='" + std::to_string(i % 200 * 10) + "' y='" +
                  std::to_string(i / 200 % 290 * 10) + "'/>";
         });
}

// n tspans of two letters each, in a text or in a text area.
std::string tspansInAText(int n) {
  return "<text x='10' y='40' font-size='12'>" +
         repeated(n, [](int) { return std::string("<tspan>ab</tspan>"); }) + "</text>";
}

std::string tspansInATextArea(int n) {
  return "<textArea x='0' y='0' width='2000' height='2000' font-size='10'>" +
         repeated(n, [](int) { return std::string("<tspan>ab</tspan>"); }) + "</textArea>";
}

std::string textArea(int words) {
  return "<textArea x='0' y='0' width='2000' height='2000' font-size='10' "
         "font-family='IPAGothic'>" +
         repeated(words, [](int) { return std::string("abcdefghi "); }) + "</textArea>";
}

// A group clipped by a path of `segments` segments holding `children` small rectangles, each with
// a clip of its own: every rectangle is drawn under the whole clip.
std::string clipFanOut(int segments, int children) {
  std::string outline = "M1000 500";
  for (int i = 1; i < segments; ++i) {
    const double turn = 6.283185307 * i / segments;
    const double radius = 500 + 5 * (i % 2);
    outline += " L" + std::to_string(1000 + radius * std::cos(turn)) + " " +
               std::to_string(1000 + radius * std::sin(turn));
  }
  return "<defs><clipPath id='big'><path d='" + outline +
         "Z'/></clipPath><clipPath id='own'><rect width='2000' height='2000'/></clipPath></defs>"
         "<g clip-path='url(#big)'>" +
         repeated(children,
                  [](int i) {
                    return "<rect x='" + std::to_string(700 + i % 50 * 12) + "' y='" +
                           std::to_string(700 + i / 50 % 50 * 12) +
                           "' width='8' height='8' clip-path='url(#own)'/>";
                  }) +
         "</g>";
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
      // The same text in each: a symbol's modules vary with its text.
      {"qr codes", 2,
       [](int n) {
         return double(
             draw(page(repeated(n, [](int i) { return qrCode(i, 1000, 0); })), kUnlimited).used);
       }},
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
      {"glyph outline uses", 20,
       [](int n) { return double(draw(page(heavyGlyph(2000, n)), kUnlimited).used); }},
      {"glyphs of an SVG font", 500,
       [](int n) { return double(draw(page(manyGlyphs(n)), kUnlimited).used); }},
      {"gradient stops on sizes of their own", 10,
       [](int n) { return double(draw(page(stopsOnSizes(n)), kUnlimited).used); }},
      {"gradient stops in user space", 10,
       [](int n) { return double(draw(page(stopsInUserSpace(n)), kUnlimited).used); }},
      {"pattern replays", 10,
       [](int n) { return double(draw(page(patternReplays(2000, n)), kUnlimited).used); }},
      {"picture draws", 20,
       [](int n) { return double(draw(page(pictureDraws(100, n)), kUnlimited).used); }},
      // Less the reading of the clip: each child is drawn once, the clip once for them all.
      {"children under a clip", 20,
       [](int n) {
         return double(draw(page(clipFanOut(2000, n)), kUnlimited).used -
                       draw(page(clipFanOut(2000, 0)), kUnlimited).used);
       }},
      {"segments of a clip over its children", 1000,
       [](int n) { return double(draw(page(clipFanOut(n, 20)), kUnlimited).used); }},
      {"tspans in a text", 500,
       [](int n) { return double(draw(page(tspansInAText(n)), kUnlimited).used); }},
      {"tspans in a text area", 500,
       [](int n) { return double(draw(page(tspansInATextArea(n)), kUnlimited).used); }},
      // Each holds the text's font family, copied in.
      {"tspans inheriting a long font family", 50,
       [](int n) {
         return double(draw(page("<text y='40' font-family='" + std::string(5000, 'f') + "'>" +
                                 repeated(n, [](int) { return std::string("<tspan>a</tspan>"); }) +
                                 "</text>"),
                            kUnlimited)
                           .used);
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

// A raster composites every pixel a step covers: drawn for pixels, a step over the whole page
// costs more than the same step over a corner of it, in whatever units the drawing uses; drawn
// for a PDF, where the area costs nothing, both cost the same.
TEST(DrawingWorkTest, PixelTargetsPayTheAreaAStepCovers) {
  constexpr int64_t kUnlimited = int64_t{1} << 40;
  auto millimetres = [](const std::string& body) {
    std::string p = page(body);
    p.replace(p.find("viewBox='0 0 2100 2970'"), 23, "viewBox='0 0 210 297'");
    return p;
  };
  struct Case {
    const char* name;
    std::function<std::string(double)> step;  // drawn over a square of the side given
    int64_t atLeast;                          // what the whole page adds on pixels
  } cases[] = {
      {"fill",
       [](double side) {
         return "<rect width='" + std::to_string(side) + "' height='" + std::to_string(side) +
                "' fill='red'/>";
       },
       100},
      {"wide stroke",
       [](double side) {
         return "<line x2='" + std::to_string(side) + "' y2='" + std::to_string(side) +
                "' stroke='red' stroke-width='" + std::to_string(side) + "'/>";
       },
       50},
      {"gradient fill",
       [](double side) {
         return kGradient + "<rect width='" + std::to_string(side) + "' height='" +
                std::to_string(side) + "' fill='url(#g)'/>";
       },
       10000},
      {"picture",
       [](double side) {
         std::string p = pictureDraws(10, 1);
         p.replace(p.find("width='8' height='8'"), 20,
                   "width='" + std::to_string(side) + "' height='" + std::to_string(side) + "'");
         return p;
       },
       200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t small = draw(millimetres(c.step(2)), kUnlimited).used;
    const int64_t whole = draw(millimetres(c.step(297)), kUnlimited).used;
    EXPECT_GE(whole, small + c.atLeast);
    gfx::GlyphTextScope pdf;
    EXPECT_EQ(draw(millimetres(c.step(297)), kUnlimited).used,
              draw(millimetres(c.step(2)), kUnlimited).used);
  }
}

// A step that does not fit in what the page has left is refused whole, charged nothing, and cuts
// the page with one warning, naming it; the page keeps what it drew and never passes its limit.
TEST(DrawingWorkTest, EachKindIsCutByThePageWorkLimit) {
  struct Case {
    const char* name;
    std::string document;
    const char* what;
    int64_t step;  // the largest step: the page may end that far below the limit
  } cases[] = {
      {"text area letters",
       page("<textArea width='600' height='60' font-size='20'>" + std::string(30000, 'a') +
            "</textArea>"),
       "text", 0},
      {"text area glyphs", page(textArea(300)), "glyph", 10},
      {"qr codes", page(repeated(20, [](int i) { return qrCode(i, 200); })), "barcode", 600},
      {"code 128", page(repeated(40, code128)), "barcode", 100},
      // A fill with the replay of the gradient's drawing.
      {"gradient fills", page(kGradient + repeated(2000, gradientFill)), "fill", 30},
      {"gradient fills, sizes of their own",
       page(kGradient + repeated(500, gradientFillOfItsOwnSize)), "", 30},
      // Steps of many units: a glyph's outline, a shading of its stops, a replay of the tile, a
      // picture.
      {"glyph outline uses", page(heavyGlyph(500, 100)), "glyph", 63},
      {"glyphs of an SVG font read", page(manyGlyphs(2000)), "path", 4},
      {"gradient stops on sizes of their own", page(stopsOnSizes(100)), "", 600},
      {"gradient stops in user space", page(stopsInUserSpace(100)), "", 600},
      {"pattern replays", page(patternReplays(400, 100)), "", 103},
      {"picture draws", page(pictureDraws(100, 1000)), "", 79},
      {"empty tspans in a text",
       page("<text y='40'>" + repeated(3000, [](int) { return std::string("<tspan/>"); }) +
            "</text>"),
       "tspan", 0},
      {"empty tspans in a text area",
       page("<textArea width='600' height='60' font-size='20'>" +
            repeated(3000, [](int) { return std::string("<tspan/>"); }) + "</textArea>"),
       "tspan", 0},
      // A long attribute costs a unit for every 64 bytes of it.
      {"tspans with long attributes",
       page("<text y='40'>" +
            repeated(100,
                     [](int) { return "<tspan dx='" + std::string(3000, '1') + "'>a</tspan>"; }) +
            "</text>"),
       "tspan", 50},
      {"line breaks in a text area",
       page("<textArea width='600' height='60' font-size='20'>" +
            repeated(3000, [](int) { return std::string("<tbreak/>"); }) + "</textArea>"),
       "tbreak", 0},
  };
  constexpr int64_t kLimit = 2000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Drawn d = draw(c.document, kLimit);
    EXPECT_TRUE(d.page);
    EXPECT_THAT(d.log, HasSubstr("page cut: work limit reached.:" + std::string(c.what)));
    EXPECT_EQ(occurrences(d.log, "page cut"), 1);
    EXPECT_GE(d.used, kLimit - c.step);
    EXPECT_LE(d.used, kLimit);
  }
}

// At the default limit, documents of a few hundred kilobytes that once took tens of seconds or
// gigabytes: each is cut with one warning at the step that did not fit. The long
// word's layout once searched back to the word's start at every letter past the edge; a glyph of
// 100,000 segments was copied into the text's path at every use.
TEST(DrawingWorkTest, EachKindIsCutAtTheDefaultLimit) {
  struct Case {
    const char* name;
    std::string document;
    const char* what;
    int64_t step;
  } cases[] = {
      {"long word",
       page("<textArea width='1500' height='60' font-size='40'>" + std::string(2'100'000, 'a') +
            "</textArea>"),
       "text", 0},
      {"glyph outline uses", page(heavyGlyph(100'000, 2000)), "glyph", 12'501},
      {"gradient stops on sizes of their own", page(stopsOnSizes(6000)), "", 600},
      {"gradient stops in user space", page(stopsInUserSpace(1000)), "", 600},
      {"pattern replays", page(patternReplays(50'000, 1000)), "", 6'253},
      // Drawn at 80 mm, as many pixels as it has at 300 dpi: decoded whole.
      {"picture draws", page(pictureDraws(1000, 1000, 800)), "",
       gfx::pixelUnits(1'000'000, false) + 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Drawn d = draw(c.document, CWorkBudget::kDefaultLimit);
    EXPECT_TRUE(d.page);
    EXPECT_THAT(d.log, HasSubstr("page cut: work limit reached.:" + std::string(c.what)));
    EXPECT_EQ(occurrences(d.log, "page cut"), 1);
    EXPECT_GE(d.used, CWorkBudget::kDefaultLimit - c.step);
    EXPECT_LE(d.used, CWorkBudget::kDefaultLimit);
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
        EXPECT_LT(d.used, 100);  // the refused data is charged nothing
      } else {
        EXPECT_EQ(occurrences(d.log, "page cut"), 0);
        EXPECT_EQ(occurrences(d.log, "not encoded"), s.drawnWhenLong ? 0 : 2);
        EXPECT_GE(d.used, int64_t(bytes / 10));
      }
    }
  }
}

// The issue's documents: 600,000 empty tspans (4.8 MB), in a text and in a text area, each once
// kept a kilobyte; now the page is cut at the limit and lets each go.
TEST(DrawingWorkTest, ManyTspansAreCutAtTheDefaultLimit) {
  const std::string tspans = repeated(600'000, [](int) { return std::string("<tspan/>"); });
  for (const std::string& body :
       {"<text x='10' y='40'>" + tspans + "</text>",
        "<textArea width='1000' height='1000' font-size='10'>" + tspans + "</textArea>"}) {
    const Drawn d = draw(page(body), CWorkBudget::kDefaultLimit);
    EXPECT_TRUE(d.page);
    EXPECT_THAT(d.log, HasSubstr("page cut: work limit reached.:tspan"));
    EXPECT_EQ(occurrences(d.log, "page cut"), 1);
    EXPECT_EQ(d.used, CWorkBudget::kDefaultLimit);
  }
}

// Each rectangle drawn under a clip costs the clip's segments, which the PDF writes out again for
// it: a page of many under a large clip is cut, and its PDF stays small (it once held a copy of
// the clip for every rectangle: 150 MB for a thousand under one of 50,000 segments).
// A clip of many segments over many children, drawn for a PDF, is drawn through once, whatever
// each child clips again: the page costs its segments once and its PDF holds it once. Drawn for
// pixels, the clip is set plainly and each child pays its segments again.
TEST(DrawingWorkTest, AClipOverManyChildrenIsWrittenOnce) {
  const auto pdfOf = [](int segments, int children, int64_t* used) {
    XmlDocument xml;
    EXPECT_TRUE(xml.loadXml(page(clipFanOut(segments, children))));
    test::LogLines log;
    CHeadlessViewerContext context;
    context.options.pageWorkLimit = 20'000;
    CVyrNode vyr(context);
    vyr.create(xml, 0);
    gfx::GlyphTextScope forPdf;
    CVyMetafile meta(vyr, 1, false);
    EXPECT_TRUE(meta.fMeta);
    EXPECT_THAT(allLines(log), Not(HasSubstr("page cut")));
    *used = context.workBudget.used();
    const std::string pdf = testing::TempDir() + "clip-fan-out.pdf";
    const gfx::Recording* pages[] = {meta.fMeta.get()};
    EXPECT_TRUE(gfx::writePdf(pages, pdf));
    const auto size = std::filesystem::file_size(pdf);
    std::filesystem::remove(pdf);
    return size;
  };
  int64_t few = 0, many = 0;
  const auto one = pdfOf(5000, 10, &few);
  const auto thousand = pdfOf(5000, 1000, &many);
  // A thousand children more cost a few units each and add their own rectangles, not the clip.
  EXPECT_LT(many - few, 5 * 1000);
  EXPECT_LT(thousand, one + 100'000) << one;

  const Drawn forPixels = draw(page(clipFanOut(5000, 1000)), 20'000);
  EXPECT_THAT(forPixels.log, HasSubstr("page cut: work limit reached.:clip"));
}

}  // namespace
}  // namespace vy
