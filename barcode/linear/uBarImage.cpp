/*
 * Turns the data and options of a linear barcode into a list of fills and texts, then plays that
 * list onto a canvas or into a metafile. Most setters store a value, often clamped, and call
 * DrawBarcode, which picks DrawOnCanvas or DrawToMetafile. Both run Prepare (encode, measure,
 * check limits), BuildDrawing and Replay in that order, because Prepare leaves the pattern, symbol
 * and bar size in fields the later steps read. FBarDisped tells whether the last attempt
 * succeeded; copying and the UPC conversions depend on it.
 */
#include "uBarImage.h"

#include <algorithm>
#include <cstdint>

#include "uBar2of5.h"
#include "uBarCode128.h"
#include "uBarCode39.h"
#include "uBarCustomer.h"
#include "uBarEan.h"
#include "uLog.h"
#include "uTypeConv.h"

namespace vy {
namespace {

constexpr const char* kLocation = "TBarImage";

int clampLength(int value) { return std::clamp(value, 0, TBarImage::kMaxLength); }

// Relies on the order of TBarTypes: in the types from cbarCODE39 to cbarNEC, elements wider than
// one module are stretched by FElementRatio. A type inserted in that range would be stretched too.
bool isTwoWidth(TBarTypes type) { return type >= cbarCODE39 && type <= cbarNEC; }

// Clears AutoSize and Stretch for the time of a drawing.
class SavedFlags {
 public:
  // Works on references, so the destructor puts both flags back on every early return of a
  // drawing.
  SavedFlags(bool& autoSize, bool& stretch)
      : autoSize_(autoSize), stretch_(stretch), savedAutoSize_(autoSize), savedStretch_(stretch) {
    autoSize_ = stretch_ = false;
  }
  ~SavedFlags() {
    autoSize_ = savedAutoSize_;
    stretch_ = savedStretch_;
  }

 private:
  bool& autoSize_;
  bool& stretch_;
  bool savedAutoSize_, savedStretch_;
};

}  // namespace

TBarImage::TBarImage() = default;

void TBarImage::SetBarType(TBarTypes value) {
  FBarType = value;
  DrawBarcode();
}

void TBarImage::SetCode(const std::string& value) {
  FCode = value;
  DrawBarcode();
}

void TBarImage::SetCommentUp(const std::string& value) {
  FCommentUp = value;
  DrawBarcode();
}

void TBarImage::SetCommentUpLoc(TLocation value) {
  FCommentUpLoc = value;
  if (!FCommentUp.empty()) DrawBarcode();
}

void TBarImage::SetCommentDown(const std::string& value) {
  FCommentDown = value;
  DrawBarcode();
}

void TBarImage::SetCommentDownLoc(TLocation value) {
  FCommentDownLoc = value;
  if (!FCommentDown.empty()) DrawBarcode();
}

void TBarImage::SetStartChar(char value) {
  // The test is case-sensitive: 'b' becomes 'A', as does anything else outside 'A' to 'D'.
  FStartChar = value >= 'A' && value <= 'D' ? value : 'A';
  if (FBarType == cbarNW7 || FBarType == cbarCODE128) DrawBarcode();
}

void TBarImage::SetStopChar(char value) {
  FStopChar = value >= 'A' && value <= 'D' ? value : 'A';
  if (FBarType == cbarNW7) DrawBarcode();
}

void TBarImage::SetCD(bool value) {
  FCD = value;
  // For the types not listed the flag is only stored and takes effect at the next drawing of a
  // type that reads it.
  switch (FBarType) {
    case cbarCODE39:
    case cbarNW7:
    case cbarITF:
    case cbarCTF:
    case cbarMATRIX:
    case cbarNEC: DrawBarcode(); break;
    default: break;
  }
}

void TBarImage::SetScale(int value) {
  FScale = std::clamp(value, 1, 10);
  DrawBarcode();
}

void TBarImage::SetSymbolDisp(bool value) {
  FSymbolDisp = value;
  DrawBarcode();
}

void TBarImage::SetBarFont(const RBarFont& value) {
  // Passing back the reference that BarFont() returned changes nothing, so there is no redraw.
  if (&value == &FBarFont) return;
  FBarFont = value;
  FBarFont.height = clampLength(FBarFont.height);
  if (FSymbolDisp) DrawBarcode();
}

void TBarImage::SetTransparent(bool value) {
  FTransparent = value;
  // Transparent and Match exclude each other, and a metafile needs Match. This setter, SetMatch
  // and SetBarPicture keep that rule together, so DrawToMetafile can fill its background and set
  // the size without testing either flag.
  if (value) {
    FMatch = false;
    FBarPicture = pbarBMP;
  }
  DrawBarcode();
}

void TBarImage::SetBarColor(TColor value) {
  FBarColor = value;
  DrawBarcode();
}

void TBarImage::SetBackColor(TColor value) {
  FBackColor = value;
  DrawBarcode();
}

void TBarImage::SetBarHeight(int value) {
  FBarHeight = clampLength(value);
  // The customer barcode gets its height from the scale and the text in Prepare, which overwrites
  // this value, so a redraw would show no change.
  if (FBarType != cbarCUSTOMER) DrawBarcode();
}

void TBarImage::SetBarLeft(int value) {
  FBarLeft = clampLength(value);
  DrawBarcode();
}

void TBarImage::SetBarTop(int value) {
  FBarTop = clampLength(value);
  DrawBarcode();
}

void TBarImage::SetBarSpaceUp(int value) {
  FBarSpaceUp = clampLength(value);
  DrawBarcode();
}

void TBarImage::SetBarSpaceDown(int value) {
  FBarSpaceDown = clampLength(value);
  DrawBarcode();
}

void TBarImage::SetBarSpaceLeft(int value) {
  FBarSpaceLeft = clampLength(value);
  DrawBarcode();
}

void TBarImage::SetBarSpaceRight(int value) {
  FBarSpaceRight = clampLength(value);
  DrawBarcode();
}

void TBarImage::SetMatch(bool value) {
  FMatch = value;
  if (value) FTransparent = false;
  else FBarPicture = pbarBMP;
  DrawBarcode();
}

void TBarImage::SetBarPicture(TBarPictures value) {
  // Without Match the bitmap path is already in force, so the request is dropped without a redraw.
  if (!FMatch) {
    FBarPicture = pbarBMP;
    return;
  }
  FBarPicture = value;
  DrawBarcode();
}

void TBarImage::SetElementRatio(int value) {
  // The ratio counts in twentieths: 20 leaves wide elements as encoded, 30 makes them one and a
  // half times as wide.
  FElementRatio = std::clamp(value, 20, 30);
  if (isTwoWidth(FBarType)) DrawBarcode();
}

void TBarImage::SetBarEnabled(bool value) {
  if (!value) {
    FBarEnabled = false;
  } else if (!FBarEnabled) {
    // Only the change from off to on redraws, which catches up on properties set in the meantime.
    FBarEnabled = true;
    DrawBarcode();
  }
}

void TBarImage::SetClearOption(bool value) {
  if (!value) {
    FClearOption = false;
  } else if (!FClearOption) {
    FClearOption = true;
    // If the last attempt failed, the option acts at once instead of waiting for the next drawing.
    if (!FBarDisped) Clear();
  }
}

void TBarImage::SetBarFrame(int value) {
  FBarFrame = std::clamp(value, 0, 100);
  DrawBarcode();
}

void TBarImage::DoPaintBar() {
  if (FOnPaintBar) FOnPaintBar(*this);
}

void TBarImage::DoPaintedBar() {
  if (FOnPaintedBar) FOnPaintedBar(*this);
}

void TBarImage::DrawBarcode() {
  if (!FBarEnabled) return;
  DoPaintBar();
  if (Picture) {
    // Runs before either path, so a metafile from an earlier drawing is gone even if this attempt
    // then fails. An empty bitmap takes the current width and height.
    Picture->useBitmap();
    if (Picture->bitmapEmpty()) Picture->setBitmapSize(width, height);
  }
  if (FBarPicture == pbarBMP) DrawOnCanvas();
  else DrawToMetafile();
  DoPaintedBar();
  // After a failed attempt the picture is detached, so the caller must assign Picture again before
  // the next drawing. Debug mode never detaches it here.
  if (!FBarDisped && FClearOption && !FBarDebug) Clear();
}

void TBarImage::Clear() {
  FBarDisped = false;
  Picture = nullptr;  // detached, not freed: the caller owns it
}

void TBarImage::RepaintBarcode() { DrawBarcode(); }

void TBarImage::CopyToClipboard() {
  if (!Clipboard || !Picture) return;
  // With no symbol displayed, FBarPicture says nothing about the content, so the picture goes over
  // in whatever form it holds.
  if (!FBarDisped) {
    Clipboard->copyPicture(*Picture, TBarClipFormat::picture);
    return;
  }
  switch (FBarPicture) {
    case pbarBMP: Clipboard->copyPicture(*Picture, TBarClipFormat::bitmap); break;
    case pbarEMF: Clipboard->copyPicture(*Picture, TBarClipFormat::enhancedMetafile); break;
    case pbarWMF: Clipboard->copyPicture(*Picture, TBarClipFormat::windowsMetafile); break;
  }
}

void TBarImage::PasteFromClipboard() {
  if (!Clipboard) return;
  std::optional<std::string> text = Clipboard->text();
  if (!text) return;
  // Only the first line is taken. Without a CR LF, find gives npos and substr keeps the whole
  // text; a lone LF does not end the line.
  std::string line = text->substr(0, text->find("\r\n"));
  std::u16string units = utf8ToUtf16(line);
  // The limit is 256 UTF-16 units, not bytes. Shorter text skips the round trip and keeps its
  // bytes as they were.
  if (units.size() > 256) line = utf16ToUtf8(std::u16string_view(units).substr(0, 256));
  if (!line.empty() && line != FCode) SetCode(line);
}

void TBarImage::RepaintUPCA2E() {
  std::string converted;
  // The 11 digits exclude the check digit. If the conversion is refused, code and picture stay but
  // FBarDisped drops, so further conversions are refused until a drawing succeeds. Otherwise
  // SetCode stores the short form and redraws.
  if (FBarType == cbarUPC && FBarDisped && FCode.size() == 11) converted = ConvertUPCAToE(FCode);
  if (converted.empty()) {
    FBarDisped = false;
    return;
  }
  SetCode(converted);
}

void TBarImage::RepaintUPCE2A() {
  std::string converted;
  // Mirrors RepaintUPCA2E with 7 digits in, and has the same effect when refused.
  if (FBarType == cbarUPC && FBarDisped && FCode.size() == 7) converted = ConvertUPCEToA(FCode);
  if (converted.empty()) {
    FBarDisped = false;
    return;
  }
  SetCode(converted);
}

// An empty result is the sign of refusal that Prepare tests. FSymbol is replaced even then,
// whereas FCDN and FWorkSymbol keep the values of the last accepted Code 128 data.
std::string TBarImage::Encode() {
  // Every byte of data takes a module at least (the customer barcode reads only its first 20
  // characters), so longer data never fits the widest picture and is not encoded at all.
  if (FBarType != cbarCUSTOMER && FCode.size() > static_cast<size_t>(kMaxPicture)) {
    log.warn(kLocation, "barcode data too long to draw, not encoded",
             vstr(static_cast<unsigned long>(FCode.size())) + " bytes");
    FSymbol.clear();
    return {};
  }
  RBarInput in{FCode, FStartChar, FStopChar, FCD};
  RBarEncoding r;
  switch (FBarType) {
    case cbarJAN: r = EncodeJAN(in); break;
    case cbarUPC: r = EncodeUPC(in); break;
    case cbarCODE39: r = EncodeCODE39(in); break;
    case cbarNW7: r = EncodeNW7(in); break;
    case cbarITF: r = EncodeITF(in); break;
    case cbarCTF: r = EncodeCTF(in); break;
    case cbarIATA: r = EncodeIATA(in); break;
    case cbarMATRIX: r = EncodeMATRIX(in); break;
    case cbarNEC: r = EncodeNEC(in); break;
    case cbarCUSTOMER: r = EncodeCUSTOMER(in); break;
    case cbarCODE128:
      F128Code = FCode;
      // The input was copied before this line, so the encoder still receives 'D'; only the
      // property changes, to the set that D falls back to.
      if (FStartChar == 'D') FStartChar = 'A';
      r = EncodeCODE128(in);
      if (!r.pattern.empty()) {
        FCDN = r.checkValue;
        FWorkSymbol = r.workSymbol;
      }
      break;
    case cbarCODE93: r = EncodeCODE93(in); break;
  }
  FSymbol = r.symbol;
  return r.pattern;
}

RBarTextSize TBarImage::Measure(const std::string& text) {
  // Without a canvas every text measures 0 x 0, so the metafile path still works but reserves no
  // room for texts.
  if (text.empty() || !Canvas) return {};
  RBarTextSize size = Canvas->measureText(text, FBarFont);
  return {clampLength(size.width), clampLength(size.height)};
}

// Returns false when there is nothing to draw. In debug mode that includes data that encoded well:
// FBarDisped is then true, but no geometry is made.
bool TBarImage::Prepare(RBarDrawing& drawing, int& barsOffset, int& textOffset, RTextSizes& sizes) {
  FPattern = Encode();
  if (FPattern.empty()) return false;
  if (FBarDebug) {
    FBarDisped = true;
    return false;
  }
  sizes.sym = FSymbolDisp ? Measure(FSymbol) : RBarTextSize{};
  sizes.up = Measure(FCommentUp);
  sizes.down = Measure(FCommentDown);

  // Summed in 64 bits, because the limit is checked only after the loop.
  int64_t barsW = 0;
  int barH = 0;
  if (FBarType == cbarCUSTOMER) {
    barsW = MeasureCustomerBars(FPattern, FScale);
    barH = 6 * FScale;
  } else {
    for (char d : FPattern) {
      int w = elementModules(d) * FScale;
      // One-module elements are never stretched. At scale 2, digit 3 is two modules or 4 pixels,
      // and ratio 25 makes it 4 * 25 / 20 = 5. The division rounds down, so at scale 1 the same
      // element stays at 2.
      if (isTwoWidth(FBarType) && w > FScale) w = w * FElementRatio / 20;
      barsW += w;
    }
    // FBarHeight includes the symbol text, and at least 6 pixels must remain for the bars. With
    // height 10 and text 12 it becomes 18, and the property keeps that value for later drawings.
    if (sizes.sym.height + 6 > FBarHeight) FBarHeight = sizes.sym.height + 6;
    barH = FBarHeight - sizes.sym.height;
  }
  if (barsW == 0) return false;
  if (barsW > kMaxPicture) {
    log.warn(kLocation, "barcode too wide, not drawn", vstr(static_cast<long>(barsW / FScale)));
    return false;
  }
  // A text wider than the bars widens the symbol.
  FBarWidth = std::max(sizes.sym.width, static_cast<int>(barsW));
  if (FBarType == cbarCUSTOMER) FBarHeight = barH + sizes.sym.height;

  // The left and top offsets count towards the picture size, so w and h are also the right and
  // bottom edges of the symbol.
  const int w = FBarLeft + FBarSpaceLeft + FBarWidth + FBarSpaceRight;
  const int h = FBarTop + FBarSpaceUp + FBarHeight + FBarSpaceDown;
  if (w > kMaxPicture || h > kMaxPicture) {
    log.warn(kLocation, "barcode picture too large, not drawn", vstr(w) + "x" + vstr(h));
    return false;
  }
  // The narrower of bars and text is centred on the other: bars of 95 and a text of 60 give
  // textOffset 35 / 2 = 17 and barsOffset 0.
  if (barsW <= sizes.sym.width) {
    barsOffset = (sizes.sym.width - static_cast<int>(barsW)) / 2;
    textOffset = 0;
  } else {
    barsOffset = 0;
    textOffset = (static_cast<int>(barsW) - sizes.sym.width) / 2;
  }
  drawing.width = w;
  drawing.height = h;
  drawing.barHeight = barH;
  return true;
}

void TBarImage::BuildDrawing(RBarDrawing& drawing, const std::string& pattern, int barsOffset,
                             int textOffset, const RTextSizes& sizes) {
  const int x0 = FBarLeft + FBarSpaceLeft;
  const int y0 = FBarTop + FBarSpaceUp;
  const int barH = drawing.barHeight;
  auto fill = [&drawing](RBarRect r, TColor c) {
    drawing.ops.push_back({RBarDrawOp::opFill, r, c, 0, 0, {}});
  };
  if (FBarType == cbarCUSTOMER) {
    std::vector<RBarRect> rects;
    for (int i = 0; i < static_cast<int>(pattern.size()); ++i)
      DrawCustomerColumn(rects, x0, y0, barsOffset, i, pattern[i], FScale);
    for (const RBarRect& r : rects) fill(r, FBarColor);
  } else {
    int x = barsOffset;
    for (char d : pattern) {
      int w = elementModules(d) * FScale;
      // Must stay the same formula as in Prepare, or the bars no longer add up to the measured
      // width.
      if (isTwoWidth(FBarType) && w > FScale) w = w * FElementRatio / 20;
      // Spaces add no step; they only move x, and the background shows through.
      if (elementIsBar(d)) fill({x0 + x, y0, x0 + x + w, y0 + barH}, FBarColor);
      x += w;
    }
  }
  if (FSymbolDisp && !FSymbol.empty())
    drawing.ops.push_back({RBarDrawOp::opText, {}, 0, x0 + textOffset, y0 + barH, FSymbol});
  // The frame comes before the comments, so comment text is painted over it.
  if (FBarFrame != 0) AddFrame(drawing, barH, sizes);
  AddComments(drawing, sizes);
}

void TBarImage::AddFrame(RBarDrawing& drawing, int barH, const RTextSizes& sizes) {
  const int right = FBarLeft + FBarSpaceLeft + FBarWidth + FBarSpaceRight;
  RBarRect r;
  // The ITF frame encloses the bars alone, without the text below; the others run from under the
  // upper comment to above the lower one.
  if (FBarType == cbarITF)
    r = {FBarLeft, FBarTop + FBarSpaceUp, right, FBarTop + FBarSpaceUp + barH};
  else
    r = {FBarLeft, FBarTop + sizes.up.height, right,
         FBarTop + FBarSpaceUp + FBarHeight + FBarSpaceDown - sizes.down.height};
  // Keeps the frame from closing over its inside. A 100 x 40 area gives min(50, 20) - 1 = 19 at
  // most; with a side under 4 pixels the limit is 0 and the frame is turned off. The reduced value
  // is written back to FBarFrame and so also holds for later, larger symbols.
  int limit = std::min((r.right - r.left) / 2, (r.bottom - r.top) / 2);
  if (limit >= 1) --limit;
  if (limit < 1) {
    FBarFrame = 0;
    return;
  }
  FBarFrame = std::min(FBarFrame, limit);
  const int f = FBarFrame;
  // Top and bottom run the full width and the sides fit between them, so no pixel is filled twice.
  for (RBarRect side : {RBarRect{r.left, r.top, r.right, r.top + f},
                        RBarRect{r.left, r.bottom - f, r.right, r.bottom},
                        RBarRect{r.left, r.top + f, r.left + f, r.bottom - f},
                        RBarRect{r.right - f, r.top + f, r.right, r.bottom - f}})
    drawing.ops.push_back({RBarDrawOp::opFill, side, FBarColor, 0, 0, {}});
}

void TBarImage::AddComments(RBarDrawing& drawing, const RTextSizes& sizes) {
  // With a span of 120, a comment 50 wide starts at 35 when centred and at 70 when right-aligned.
  // Comment widths do not enlarge the picture, so a comment wider than the span starts at the left
  // edge.
  const int span = FBarSpaceLeft + FBarWidth + FBarSpaceRight;
  auto offset = [span](TLocation loc, int w) {
    int o = loc == locCenter ? (span - w) / 2 : loc == locRight ? span - w : 0;
    return std::max(o, 0);
  };
  if (!FCommentUp.empty())
    drawing.ops.push_back({RBarDrawOp::opText,
                           {},
                           0,
                           FBarLeft + offset(FCommentUpLoc, sizes.up.width),
                           FBarTop,
                           FCommentUp});
  if (!FCommentDown.empty())
    drawing.ops.push_back({RBarDrawOp::opText,
                           {},
                           0,
                           FBarLeft + offset(FCommentDownLoc, sizes.down.width),
                           FBarTop + FBarSpaceUp + FBarHeight + FBarSpaceDown - sizes.down.height,
                           FCommentDown});
}

void TBarImage::Replay(IBarSurface& surface, const RBarDrawing& drawing, const RBarFont& font) {
  // Later steps cover earlier ones, so the order in ops matters.
  for (const RBarDrawOp& op : drawing.ops) {
    if (op.kind == RBarDrawOp::opFill) surface.fillRect(op.rect, op.color);
    else surface.drawText(op.x, op.y, op.text, font);
  }
}

void TBarImage::DrawOnCanvas() {
  // Cleared first, so that the early returns below count as not displayed, except in debug mode,
  // where Prepare sets it again.
  FBarDisped = false;
  if (FCode.empty()) return;
  SavedFlags saved(AutoSize, Stretch);
  RBarDrawing drawing;
  int barsOffset = 0, textOffset = 0;
  RTextSizes sizes;
  if (!Prepare(drawing, barsOffset, textOffset, sizes)) return;
  if (!Canvas || !Picture) {
    log.warn(kLocation, "no canvas or picture to draw on");
    return;
  }
  const int w = drawing.width, h = drawing.height;
  if (FMatch) {
    width = w;
    height = h;
    Picture->setBitmapSize(w, h);
  }
  if (!FTransparent) {
    // Without Match the fill starts at the symbol's offset, leaving what lies to the left and
    // above. It must be queued before BuildDrawing, or it would cover the bars.
    RBarRect back = FMatch ? RBarRect{0, 0, w, h} : RBarRect{FBarLeft, FBarTop, w, h};
    drawing.ops.push_back({RBarDrawOp::opFill, back, FBackColor, 0, 0, {}});
  }
  BuildDrawing(drawing, FPattern, barsOffset, textOffset, sizes);
  Replay(*Canvas, drawing, FBarFont);
  // Replaced only on success, so LastDrawing survives a failed attempt.
  FLastDrawing = std::move(drawing);
  FBarDisped = true;
}

void TBarImage::DrawToMetafile() {
  FBarDisped = false;
  if (FCode.empty()) return;
  SavedFlags saved(AutoSize, Stretch);
  RBarDrawing drawing;
  int barsOffset = 0, textOffset = 0;
  RTextSizes sizes;
  if (!Prepare(drawing, barsOffset, textOffset, sizes)) return;
  // Only the picture is required here; the canvas serves for measuring alone.
  if (!Picture) {
    log.warn(kLocation, "no picture to record into");
    return;
  }
  const int w = drawing.width, h = drawing.height;
  width = w;
  height = h;
  std::unique_ptr<IBarSurface> recording = Picture->recordMetafile(w, h);
  if (!recording) {
    log.warn(kLocation, "metafile not made");
    return;
  }
  drawing.ops.push_back({RBarDrawOp::opFill, {0, 0, w, h}, FBackColor, 0, 0, {}});
  BuildDrawing(drawing, FPattern, barsOffset, textOffset, sizes);
  Replay(*recording, drawing, FBarFont);
  // Destroying the surface completes the metafile, so this must come before the picture states its
  // size.
  recording.reset();
  Picture->setMetafileSize(w + 1, h + 1);
  FLastDrawing = std::move(drawing);
  FBarDisped = true;
}

}  // namespace vy
