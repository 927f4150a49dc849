/*
 * Drives a TBarImage through its setters and checks what reaches a fake picture, canvas and
 * clipboard, and how often it redraws. Setters that affect the barcode redraw at once, so a test
 * reads LastDrawing or the fakes straight after them. A redraw can write adjusted values back,
 * such as a raised BarHeight or a reduced BarFrame, so the order of calls within a test matters.
 * Expected positions add up side margins of 10 pixels, modules times the scale, and text that the
 * canvas measures at 8 pixels a character and 20 high.
 */
#include "uBarImage.h"

#include <functional>

#include <gtest/gtest.h>

#include "support/BarFakes.h"

namespace vy {
namespace {

// Wires one image to fakes that outlive it: bar is declared after the picture, canvas and
// clipboard it points to, so it is destroyed before them. Keep that order when adding members.
class BarImageTest : public ::testing::Test {
 protected:
  BarImageTest() {
    bar.Picture = &picture;
    bar.Canvas = &canvas;
    bar.Clipboard = &clipboard;
    // Counts paint events, which also come for refused data; use picture.recordings to see whether
    // a metafile was really made.
    bar.SetOnPaintBar([this](TBarImage&) { ++redraws; });
  }

  // Filled rectangles of one colour from the last drawing, in drawing order. Black ones are the
  // bars from left to right, followed by the frame if there is one; the tests index into this
  // order.
  std::vector<RBarRect> fills(TColor color) const {
    std::vector<RBarRect> out;
    for (const RBarDrawOp& op : bar.LastDrawing().ops)
      if (op.kind == RBarDrawOp::opFill && op.color == color) out.push_back(op.rect);
    return out;
  }
  std::vector<RBarDrawOp> texts() const {
    std::vector<RBarDrawOp> out;
    for (const RBarDrawOp& op : bar.LastDrawing().ops)
      if (op.kind == RBarDrawOp::opText) out.push_back(op);
    return out;
  }

  test::FakePicture picture;
  test::RecordingSurface canvas;
  test::FakeClipboard clipboard;
  TBarImage bar;
  int redraws = 0;
};

// Uses the default settings throughout. The width 116 is 10 + 96 + 10, where 96 is the 95 modules
// of EAN-13 plus its trailing space module; the stated size of the metafile is one more than its
// frame each way.
TEST_F(BarImageTest, Ean13IntoAMetafile) {
  bar.SetCode("590123412345");
  EXPECT_TRUE(bar.BarDisped());
  EXPECT_EQ(bar.Symbol(), "5901234123457");
  EXPECT_EQ(picture.kind, TBarGraphic::metafile);
  EXPECT_EQ(picture.frameWidth, 116);
  EXPECT_EQ(picture.frameHeight, 105);
  EXPECT_EQ(picture.statedWidth, 117);
  EXPECT_EQ(picture.statedHeight, 106);
  EXPECT_EQ(bar.width, 116);
  EXPECT_EQ(bar.height, 105);
  EXPECT_EQ(bar.BarWidth(), 96);
  ASSERT_FALSE(picture.metafileOps.empty());
  // The background must be the first operation, or it would cover the bars.
  EXPECT_EQ(picture.metafileOps.front().rect, (RBarRect{0, 0, 116, 105}));
  EXPECT_EQ(picture.metafileOps.front().color, clWhite);
  std::vector<RBarRect> bars = fills(clBlack);
  ASSERT_FALSE(bars.empty());
  EXPECT_EQ(bars.front(), (RBarRect{10, 0, 11, 105}));  // start guard, one module
  EXPECT_EQ(bars.back().right, 10 + 95);                // end guard; a space module follows
}

TEST_F(BarImageTest, RefusedDataDrawsNothing) {
  bar.SetCode("590123412345");
  bar.SetCode("59012341234X");
  EXPECT_FALSE(bar.BarDisped());
  EXPECT_EQ(bar.Symbol(), "");
  EXPECT_EQ(picture.kind, TBarGraphic::bitmap);
  // Still the one recording of the accepted code: the refused one replaced the metafile by a
  // bitmap without recording anything.
  EXPECT_EQ(picture.recordings, 1);

  // A refused Code 128 clears Symbol as well.
  bar.SetBarType(cbarCODE128);
  bar.SetCode("AB");
  EXPECT_EQ(bar.Symbol(), "AB");
  bar.SetCode("ab");
  EXPECT_FALSE(bar.BarDisped());
  EXPECT_EQ(bar.Symbol(), "");

  bar.SetClearOption(true);  // not drawn: the picture is detached at once
  EXPECT_EQ(bar.Picture, nullptr);
}

// The ratio is in tenths, and a wide element is scale * ratio / 10 pixels, rounded down: scale 1
// with 25 gives 2, scale 2 with 25 gives 5.
TEST_F(BarImageTest, ElementRatioWidensWideElements) {
  struct Case {
    int scale, ratio, narrow, wide;
  };
  bar.SetBarType(cbarCODE39);
  bar.SetCode("1");
  for (const Case& c :
       {Case{1, 20, 1, 2}, {1, 25, 1, 2}, {1, 30, 1, 3}, {2, 25, 2, 5}, {3, 30, 3, 9}}) {
    bar.SetScale(c.scale);
    bar.SetElementRatio(c.ratio);
    std::vector<RBarRect> bars = fills(clBlack);
    // Start * begins with a narrow bar; its third bar is wide.
    EXPECT_EQ(bars[0].right - bars[0].left, c.narrow) << c.scale << " " << c.ratio;
    EXPECT_EQ(bars[2].right - bars[2].left, c.wide) << c.scale << " " << c.ratio;
  }
  // Code 93 keeps its exact module widths.
  bar.SetBarType(cbarCODE93);
  // At scale 1 pixels equal modules. The ratio is still 30 from the last case, yet the third bar
  // of the Code 93 start character keeps its 4 modules.
  bar.SetScale(1);
  EXPECT_EQ(fills(clBlack)[2].right - fills(clBlack)[2].left, 4);
}

TEST_F(BarImageTest, SymbolTextRaisesTheHeight) {
  bar.SetBarHeight(10);
  bar.SetSymbolDisp(true);
  bar.SetCode("9638507");
  // The text takes 20 pixels, more than the 10 asked for, so the bars get their minimum of 6 and
  // BarHeight is raised to 6 + 20.
  EXPECT_EQ(bar.BarHeight(), 26);
  EXPECT_EQ(bar.LastDrawing().barHeight, 6);
  EXPECT_EQ(fills(clBlack).front().bottom - fills(clBlack).front().top, 6);
  ASSERT_EQ(texts().size(), 1u);
  // 8 characters of 8 pixels are narrower than the 68 modules of the bars: centred.
  EXPECT_EQ(texts()[0].text, "96385074");
  EXPECT_EQ(texts()[0].x, 10 + (68 - 64) / 2);
  EXPECT_EQ(texts()[0].y, 6);

  // A symbol text wider than the bars centres the bars instead.
  canvas.charWidth = 20;
  // The image does not notice a change made directly in the canvas, so the redraw has to be asked
  // for.
  bar.RepaintBarcode();
  // 8 characters of 20 pixels: BarWidth is now the width of the text, and the 68 modules are
  // centred within it.
  EXPECT_EQ(bar.BarWidth(), 160);
  EXPECT_EQ(texts()[0].x, 10);
  EXPECT_EQ(fills(clBlack).front().left, 10 + (160 - 68) / 2);
  EXPECT_EQ(bar.width, 180);
}

TEST_F(BarImageTest, CustomerBarcodeGeometry) {
  bar.SetBarType(cbarCUSTOMER);
  bar.SetScale(2);
  bar.SetCode("1234567");
  // 134 modules at scale 2. The blank columns at both ends of the 138-column pattern are not all
  // counted.
  EXPECT_EQ(bar.BarWidth(), 268);
  // Each bar is made of thirds that are 2 modules high, so the height is 3 * 2 * 2 = 12 whatever
  // BarHeight says.
  EXPECT_EQ(bar.BarHeight(), 12);
  EXPECT_EQ(bar.width, 288);
  EXPECT_EQ(bar.height, 12);
  std::vector<RBarRect> bars = fills(clBlack);
  EXPECT_EQ(bars.front(), (RBarRect{12, 0, 14, 4}));  // the first bar starts one module in
  EXPECT_EQ(bars.back().right, 10 + 268);

  // The height of the bars does not follow BarHeight; with the symbol text it grows.
  bar.SetBarHeight(50);
  bar.SetSymbolDisp(true);
  EXPECT_EQ(bar.BarHeight(), 12 + 20);
  EXPECT_EQ(bar.LastDrawing().barHeight, 12);
}

TEST_F(BarImageTest, Frame) {
  struct Case {
    TBarTypes type;
    int barHeight, margins, frame, expected;
  };
  // EAN: the frame runs between the comments (the upper one 20 high), over the margins;
  // ITF: it spans the bars' height only. ITF 1234 is 36 modules wide, EAN-13 96.
  bar.SetCommentUp("up");
  // The smaller side of the rectangle limits the frame to half of it less 1, so that an opening
  // remains. ITF 1234 is 10 + 36 + 10 = 56 wide, less than its height of 105, hence 56 / 2 - 1 =
  // 27; a frame below the limit, like the 5, is kept.
  for (const Case& c : {Case{cbarJAN, 105, 0, 100, 41},  // 85 high: (85 / 2) - 1
                        {cbarJAN, 10, 30, 5, 5},
                        {cbarJAN, 10, 30, 100, 24},    // 50 high
                        {cbarITF, 105, 0, 100, 27},    // 56 wide
                        {cbarITF, 10, 30, 100, 4}}) {  // 10 high
    bar.SetBarType(c.type);
    bar.SetBarHeight(c.barHeight);
    bar.SetBarSpaceUp(c.margins);
    bar.SetBarSpaceDown(c.margins);
    // Set anew for every case, because BarFrame reads back as the width drawn and not as the width
    // asked for.
    bar.SetBarFrame(c.frame);
    // Comes last, so that the final redraw combines this case's type with data valid for it.
    bar.SetCode(c.type == cbarJAN ? "590123412345" : "1234");
    EXPECT_EQ(bar.BarFrame(), c.expected) << c.type << " " << c.barHeight;
  }

  // 40 pixels high: at most (40 / 2) - 1; 3 pixels high: no frame at all.
  bar.SetBarType(cbarJAN);
  bar.SetCode("590123412345");
  bar.SetCommentUp("");
  bar.SetBarSpaceUp(0);
  bar.SetBarSpaceDown(0);
  bar.SetBarHeight(40);
  bar.SetBarFrame(100);
  EXPECT_EQ(bar.BarFrame(), 19);
  std::vector<RBarRect> frame = fills(clBlack);
  // The frame is drawn after the bars as exactly four rectangles, so the last four black fills are
  // kept.
  frame.erase(frame.begin(), frame.end() - 4);
  // The top and bottom strips span the full width; the side pieces fill only the 2 pixels between
  // them, so no rectangles overlap.
  EXPECT_EQ(frame, (std::vector<RBarRect>{
                       {0, 0, 116, 19}, {0, 21, 116, 40}, {0, 19, 19, 21}, {97, 19, 116, 21}}));
  bar.SetBarHeight(0);  // raised to 6, the smallest bar height
  bar.SetBarSpaceUp(20);
  bar.SetCommentUp("x");  // the rectangle: from 20 down to 20 + 6 + 17 - 20, 3 pixels
  bar.SetCommentDown("x");
  bar.SetBarSpaceDown(17);
  bar.SetBarFrame(100);
  // 3 / 2 - 1 = 0 in integer arithmetic.
  EXPECT_EQ(bar.BarFrame(), 0);
}

TEST_F(BarImageTest, Comments) {
  struct Case {
    TLocation loc;
    std::string text;
    int x;
  };
  bar.SetBarSpaceUp(25);
  bar.SetBarSpaceDown(25);
  bar.SetBarLeft(4);
  bar.SetCode("590123412345");  // span 10 + 96 + 10 = 116
  // "abc" is 24 pixels wide and moves within the span of 116. Twenty characters take 160, more
  // than the span, and then start at BarLeft whatever the location, so that the text never begins
  // left of the barcode.
  for (const Case& c : {Case{locLeft, "abc", 4},
                        {locCenter, "abc", 4 + (116 - 24) / 2},
                        {locRight, "abc", 4 + 116 - 24},
                        {locRight, std::string(20, 'w'), 4},
                        {locCenter, std::string(20, 'w'), 4}}) {
    bar.SetCommentUp(c.text);
    bar.SetCommentUpLoc(c.loc);
    bar.SetCommentDown(c.text);
    bar.SetCommentDownLoc(c.loc);
    std::vector<RBarDrawOp> t = texts();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].x, c.x) << c.text;
    EXPECT_EQ(t[0].y, 0);
    EXPECT_EQ(t[1].x, c.x) << c.text;
    // The lower comment sits at the bottom edge of the lower margin: 155 - 20 = 135.
    EXPECT_EQ(t[1].y, 25 + 105 + 25 - 20);
  }
  EXPECT_EQ(bar.height, 155);  // the comments stand in the margins
}

TEST_F(BarImageTest, BitmapPath) {
  // Turning Match off also forces the bitmap format, as the next check shows; the barcode is then
  // placed on the canvas at BarLeft and BarTop.
  bar.SetMatch(false);
  EXPECT_EQ(bar.BarPicture(), pbarBMP);
  bar.SetBarLeft(3);
  bar.SetBarTop(2);
  bar.SetCode("9638507");
  EXPECT_EQ(picture.kind, TBarGraphic::bitmap);
  ASSERT_FALSE(canvas.ops.empty());
  EXPECT_EQ(canvas.ops.front().rect, (RBarRect{3, 2, 3 + 10 + 68 + 10, 2 + 105}));

  bar.SetMatch(true);
  canvas.ops.clear();
  bar.SetBarPicture(pbarBMP);
  // With Match on, the bitmap is sized to the barcode including its offset: 3 + 88 wide and 2 +
  // 105 high. The background therefore starts at 0, 0 and not at 3, 2.
  EXPECT_EQ(picture.bitmapWidth, 91);
  EXPECT_EQ(picture.bitmapHeight, 107);
  EXPECT_EQ(canvas.ops.front().rect, (RBarRect{0, 0, 91, 107}));

  canvas.ops.clear();
  bar.SetTransparent(true);  // no background; Match off
  EXPECT_FALSE(bar.Match());
  // The first operation is already a bar, which shows that no background was filled.
  EXPECT_EQ(canvas.ops.front().color, clBlack);
  EXPECT_EQ(picture.recordings, 0);
}

// No code is set here, so nothing is drawn that could write adjusted values back. That is why a
// BarHeight of 0 reads back as 0, although a drawing would raise it.
TEST_F(BarImageTest, SettersStoreAndClamp) {
  bar.SetBarSpaceLeft(-5);
  EXPECT_EQ(bar.BarSpaceLeft(), 0);
  bar.SetStartChar('E');
  EXPECT_EQ(bar.StartChar(), 'A');
  // Only the capitals A to D are accepted, so a lower-case b is not folded to B.
  bar.SetStopChar('b');
  EXPECT_EQ(bar.StopChar(), 'A');
  bar.SetStopChar('D');
  EXPECT_EQ(bar.StopChar(), 'D');
  bar.SetMatch(false);
  // While Match is off, a request for a metafile format leaves the bitmap format in place.
  bar.SetBarPicture(pbarEMF);
  EXPECT_EQ(bar.BarPicture(), pbarBMP);

  struct Case {
    std::function<void(int)> set;
    std::function<int()> get;
    int value, expected;
  };
  // The rows run in order on the same image, each trying a value outside the range of its
  // property; the nearest limit must be stored.
  for (const Case& c : std::vector<Case>{
           {[&](int v) { bar.SetScale(v); }, [&] { return bar.Scale(); }, 0, 1},
           {[&](int v) { bar.SetScale(v); }, [&] { return bar.Scale(); }, 11, 10},
           {[&](int v) { bar.SetElementRatio(v); }, [&] { return bar.ElementRatio(); }, 19, 20},
           {[&](int v) { bar.SetElementRatio(v); }, [&] { return bar.ElementRatio(); }, 31, 30},
           {[&](int v) { bar.SetBarFrame(v); }, [&] { return bar.BarFrame(); }, -1, 0},
           {[&](int v) { bar.SetBarFrame(v); }, [&] { return bar.BarFrame(); }, 101, 100},
           {[&](int v) { bar.SetBarHeight(v); }, [&] { return bar.BarHeight(); }, -7, 0},
           {[&](int v) { bar.SetBarHeight(v); }, [&] { return bar.BarHeight(); }, 1 << 30,
            TBarImage::kMaxLength},
           {[&](int v) { bar.SetBarLeft(v); }, [&] { return bar.BarLeft(); }, -7, 0},
           {[&](int v) { bar.SetBarSpaceRight(v); }, [&] { return bar.BarSpaceRight(); }, 1 << 30,
            TBarImage::kMaxLength}}) {
    c.set(c.value);
    EXPECT_EQ(c.get(), c.expected) << c.value;
  }
}

// A setter should redraw only if its property affects the current type: the stop character matters
// to NW7 but not to JAN, and the ratio to NEC but not to Code 93, whose widths are exact.
TEST_F(BarImageTest, RedrawRules) {
  struct Case {
    const char* what;
    TBarTypes type;
    std::function<void(TBarImage&)> set;
    bool redraws;
    bool symbolDisp = false;
  };
  // The last row shows that a redraw does not depend on a changed value: -1 is stored as 0, which
  // the margin already was, and the setter still redraws.
  const std::vector<Case> cases = {
      {"Code", cbarJAN, [](TBarImage& b) { b.SetCode("1"); }, true},
      {"StopChar JAN", cbarJAN, [](TBarImage& b) { b.SetStopChar('B'); }, false},
      {"StopChar NW7", cbarNW7, [](TBarImage& b) { b.SetStopChar('B'); }, true},
      {"StartChar 128", cbarCODE128, [](TBarImage& b) { b.SetStartChar('B'); }, true},
      {"StartChar ITF", cbarITF, [](TBarImage& b) { b.SetStartChar('B'); }, false},
      {"CD IATA", cbarIATA, [](TBarImage& b) { b.SetCD(true); }, false},
      {"CD NEC", cbarNEC, [](TBarImage& b) { b.SetCD(true); }, true},
      {"CD JAN", cbarJAN, [](TBarImage& b) { b.SetCD(true); }, false},
      {"ratio NEC", cbarNEC, [](TBarImage& b) { b.SetElementRatio(25); }, true},
      {"ratio 93", cbarCODE93, [](TBarImage& b) { b.SetElementRatio(25); }, false},
      {"height customer", cbarCUSTOMER, [](TBarImage& b) { b.SetBarHeight(5); }, false},
      {"height", cbarJAN, [](TBarImage& b) { b.SetBarHeight(5); }, true},
      {"comment loc, no comment", cbarJAN, [](TBarImage& b) { b.SetCommentUpLoc(locRight); },
       false},
      {"font, no symbol", cbarJAN, [](TBarImage& b) { b.SetBarFont(RBarFont{"Serif"}); }, false},
      {"font", cbarJAN, [](TBarImage& b) { b.SetBarFont(RBarFont{"Serif"}); }, true, true},
      {"debug", cbarJAN, [](TBarImage& b) { b.SetBarDebug(true); }, false},
      {"enable while enabled", cbarJAN, [](TBarImage& b) { b.SetBarEnabled(true); }, false},
      {"disabled", cbarJAN,
       [](TBarImage& b) {
         b.SetBarEnabled(false);
         b.SetCode("2");
       },
       false},
      {"space", cbarJAN, [](TBarImage& b) { b.SetBarSpaceDown(-1); }, true},
  };
  for (const Case& c : cases) {
    // A fresh image for each row, without a picture or canvas: the paint event is raised even when
    // there is nothing to draw on.
    TBarImage b;
    b.SetBarType(c.type);
    b.SetSymbolDisp(c.symbolDisp);
    int count = 0;
    // Installed after the type and SymbolDisp are set, so that only the setter under test is
    // counted.
    b.SetOnPaintBar([&count](TBarImage&) { ++count; });
    c.set(b);
    EXPECT_EQ(count == 1, c.redraws) << c.what;
  }
  TBarImage b;
  b.SetBarEnabled(false);
  int count = 0;
  b.SetOnPaintBar([&count](TBarImage&) { ++count; });
  // Enabling redraws once, which brings the barcode up to date with whatever was set while it was
  // disabled.
  b.SetBarEnabled(true);
  EXPECT_EQ(count, 1);
}

// In debug mode BarDisped only says that the data was encoded: Symbol is filled, but no metafile
// is recorded.
TEST_F(BarImageTest, DebugEncodesWithoutDrawing) {
  bar.SetBarDebug(true);
  bar.SetCode("590123412345");
  EXPECT_TRUE(bar.BarDisped());
  EXPECT_EQ(bar.Symbol(), "5901234123457");
  EXPECT_EQ(picture.recordings, 0);
}

TEST_F(BarImageTest, Clipboard) {
  clipboard.clipText = "12345\r\n678";
  bar.SetBarType(cbarCODE39);
  // Drops the redraw caused by changing the type.
  redraws = 0;
  bar.PasteFromClipboard();
  // Only the text before the first line break is taken.
  EXPECT_EQ(bar.Code(), "12345");
  EXPECT_EQ(redraws, 1);
  // The same text again leaves Code unchanged and must not redraw.
  bar.PasteFromClipboard();
  EXPECT_EQ(redraws, 1);
  clipboard.clipText = std::string(300, 'A');
  bar.PasteFromClipboard();
  // Pasted text is cut to 256 characters; Code set through the setter has no such cut, as the 400
  // characters in a later test show.
  EXPECT_EQ(bar.Code().size(), 256u);

  bar.CopyToClipboard();
  bar.SetBarPicture(pbarWMF);
  bar.CopyToClipboard();
  bar.SetCode("a");  // refused: the whole picture goes
  bar.CopyToClipboard();
  // The copied format follows BarPicture while a barcode is drawn and falls back to the whole
  // picture once the data is refused.
  EXPECT_EQ(clipboard.copied, (std::vector<TBarClipFormat>{TBarClipFormat::enhancedMetafile,
                                                           TBarClipFormat::windowsMetafile,
                                                           TBarClipFormat::picture}));
}

// The repaint calls replace Code with the converted number and then draw it, so both Code and
// Symbol change.
TEST_F(BarImageTest, UpcRepaints) {
  bar.SetBarType(cbarUPC);
  bar.SetCode("01234500006");
  bar.RepaintUPCA2E();
  EXPECT_EQ(bar.Code(), "0123456");
  EXPECT_EQ(bar.Symbol(), "01234565");
  bar.RepaintUPCE2A();
  EXPECT_EQ(bar.Code(), "01234500006");
  EXPECT_TRUE(bar.BarDisped());

  bar.SetCode("03600029145");  // no UPC-E form
  bar.RepaintUPCA2E();
  EXPECT_EQ(bar.Code(), "03600029145");
  // The number is valid as UPC-A, but a failed conversion clears the drawing and leaves Code as it
  // was.
  EXPECT_FALSE(bar.BarDisped());
}

TEST_F(BarImageTest, Code128StartD) {
  bar.SetBarType(cbarCODE128);
  bar.SetStartChar('D');
  bar.SetCode("AB");
  // D is a start character of NW7 only; Code 128 has start sets A, B and C, so D falls back to A
  // and the data is still drawn.
  EXPECT_EQ(bar.StartChar(), 'A');
  EXPECT_TRUE(bar.BarDisped());
}

// The size limit applies to pixels, so the scale counts as much as the length: the data alone
// takes 44,000 pixels here.
TEST_F(BarImageTest, OversizedSymbolIsNotDrawn) {
  bar.SetBarType(cbarCODE128);
  bar.SetScale(10);
  bar.SetCode(std::string(400, 'A'));  // 400 x 11 modules x 10 pixels
  EXPECT_FALSE(bar.BarDisped());
  EXPECT_EQ(picture.recordings, 0);
}

TEST_F(BarImageTest, NoPictureOrCanvas) {
  // Picture and Canvas are plain members, so assigning them does not redraw; the setter that
  // follows each assignment does.
  bar.Picture = nullptr;
  bar.SetCode("590123412345");
  EXPECT_FALSE(bar.BarDisped());
  bar.Picture = &picture;
  bar.Canvas = nullptr;  // texts then measure nothing; the metafile is still made
  bar.SetSymbolDisp(true);
  EXPECT_TRUE(bar.BarDisped());
  bar.SetMatch(false);  // the bitmap path needs a canvas
  EXPECT_FALSE(bar.BarDisped());
}

}  // namespace
}  // namespace vy
