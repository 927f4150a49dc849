#pragma once
// TBarImage, the generator of the linear barcodes. The caller sets the symbology, the options
// and last the data; every property write that matters redraws the whole symbol into the
// caller's picture (a metafile by default) or onto its canvas. The geometry of the last
// drawing is kept as plain values (`LastDrawing`).

#include <functional>
#include <string>
#include <vector>

#include "uBarPattern.h"
#include "uBarSurface.h"

namespace vy {

enum TBarTypes {
  cbarJAN,
  cbarUPC,
  cbarCODE39,
  cbarNW7,
  cbarITF,
  cbarCTF,
  cbarIATA,
  cbarMATRIX,
  cbarNEC,
  cbarCUSTOMER,
  cbarCODE128,
  cbarCODE93
};
enum TLocation { locLeft, locCenter, locRight };
enum TBarPictures {
  pbarBMP,  // draw on Canvas
  pbarEMF,  // record a metafile into Picture
  pbarWMF,  // as pbarEMF; copied to the clipboard as a Windows metafile
};

// One drawing step, in order: a filled rectangle or a text.
struct RBarDrawOp {
  enum Kind { opFill, opText } kind = opFill;
  RBarRect rect;     // fill
  TColor color = 0;  // fill
  int x = 0, y = 0;  // text: top-left corner
  std::string text;
};

struct RBarDrawing {
  int width = 0, height = 0;  // W x H of the picture
  int barHeight = 0;          // height of the bars alone
  std::vector<RBarDrawOp> ops;
};

class TBarImage {
 public:
  // Lengths beyond these are cut in the setters; a drawing larger than the picture limit is
  // not made, so nothing huge reaches a surface, and data of more bytes than the picture limit
  // is not even encoded.
  static constexpr int kMaxLength = 10000;
  static constexpr int kMaxPicture = 32767;

  TBarImage();
  virtual ~TBarImage() = default;
  TBarImage(const TBarImage&) = delete;
  TBarImage& operator=(const TBarImage&) = delete;

  const std::string& Symbol() const { return FSymbol; }
  TBarTypes BarType() const { return FBarType; }
  void SetBarType(TBarTypes value);
  const std::string& Code() const { return FCode; }
  void SetCode(const std::string& value);
  const std::string& CommentUp() const { return FCommentUp; }
  void SetCommentUp(const std::string& value);
  TLocation CommentUpLoc() const { return FCommentUpLoc; }
  void SetCommentUpLoc(TLocation value);
  const std::string& CommentDown() const { return FCommentDown; }
  void SetCommentDown(const std::string& value);
  TLocation CommentDownLoc() const { return FCommentDownLoc; }
  void SetCommentDownLoc(TLocation value);
  char StartChar() const { return FStartChar; }
  void SetStartChar(char value);
  char StopChar() const { return FStopChar; }
  void SetStopChar(char value);
  bool CD() const { return FCD; }
  void SetCD(bool value);
  int Scale() const { return FScale; }
  void SetScale(int value);
  bool SymbolDisp() const { return FSymbolDisp; }
  void SetSymbolDisp(bool value);
  const RBarFont& BarFont() const { return FBarFont; }
  void SetBarFont(const RBarFont& value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool value);
  TColor BarColor() const { return FBarColor; }
  void SetBarColor(TColor value);
  TColor BackColor() const { return FBackColor; }
  void SetBackColor(TColor value);
  int BarWidth() const { return FBarWidth; }
  int BarHeight() const { return FBarHeight; }
  void SetBarHeight(int value);
  int BarLeft() const { return FBarLeft; }
  void SetBarLeft(int value);
  int BarTop() const { return FBarTop; }
  void SetBarTop(int value);
  int BarSpaceUp() const { return FBarSpaceUp; }
  void SetBarSpaceUp(int value);
  int BarSpaceDown() const { return FBarSpaceDown; }
  void SetBarSpaceDown(int value);
  int BarSpaceLeft() const { return FBarSpaceLeft; }
  void SetBarSpaceLeft(int value);
  int BarSpaceRight() const { return FBarSpaceRight; }
  void SetBarSpaceRight(int value);
  bool Match() const { return FMatch; }
  void SetMatch(bool value);
  TBarPictures BarPicture() const { return FBarPicture; }
  void SetBarPicture(TBarPictures value);
  int ElementRatio() const { return FElementRatio; }
  void SetElementRatio(int value);
  bool BarEnabled() const { return FBarEnabled; }
  void SetBarEnabled(bool value);
  bool BarDebug() const { return FBarDebug; }
  void SetBarDebug(bool value) { FBarDebug = value; }
  bool BarDisped() const { return FBarDisped; }
  bool ClearOption() const { return FClearOption; }
  void SetClearOption(bool value);
  int BarFrame() const { return FBarFrame; }
  void SetBarFrame(int value);
  using TNotifyEvent = std::function<void(TBarImage&)>;
  void SetOnPaintBar(TNotifyEvent handler) { FOnPaintBar = std::move(handler); }
  void SetOnPaintedBar(TNotifyEvent handler) { FOnPaintedBar = std::move(handler); }

  virtual void DrawBarcode();
  virtual void Clear();
  virtual void CopyToClipboard();
  virtual void PasteFromClipboard();
  virtual void RepaintBarcode();
  virtual void RepaintUPCA2E();
  virtual void RepaintUPCE2A();

  // The geometry of the last drawing that produced a symbol.
  const RBarDrawing& LastDrawing() const { return FLastDrawing; }
  // Draws a drawing (such as the last one) on a surface in the font of its texts.
  static void Replay(IBarSurface& surface, const RBarDrawing& drawing, const RBarFont& font);

  // Size of the picture; the drawing sets them to the symbol's size.
  int width = 0;
  int height = 0;
  // Kept for callers; a drawing clears them while it works and restores them.
  bool AutoSize = false;
  bool Stretch = false;
  // The caller's: the bitmap path's target and, in both paths, where texts are measured.
  IBarSurface* Canvas = nullptr;
  IBarPicture* Picture = nullptr;
  IBarClipboard* Clipboard = nullptr;

 protected:
  virtual void DoPaintBar();
  virtual void DoPaintedBar();

 private:
  struct RTextSizes {
    RBarTextSize sym, up, down;
  };
  std::string Encode();
  bool Prepare(RBarDrawing& drawing, int& barsOffset, int& textOffset, RTextSizes& sizes);
  void BuildDrawing(RBarDrawing& drawing, const std::string& pattern, int barsOffset,
                    int textOffset, const RTextSizes& sizes);
  void AddFrame(RBarDrawing& drawing, int barH, const RTextSizes& sizes);
  void AddComments(RBarDrawing& drawing, const RTextSizes& sizes);
  RBarTextSize Measure(const std::string& text);
  void DrawOnCanvas();
  void DrawToMetafile();

  TBarTypes FBarType = cbarJAN;
  std::string FCode;
  std::string F128Code;
  std::string FCommentUp;
  TLocation FCommentUpLoc = locLeft;
  std::string FCommentDown;
  TLocation FCommentDownLoc = locLeft;
  char FStartChar = 'A';
  char FStopChar = 'A';
  bool FCD = false;
  int FCDN = -1;
  int FScale = 1;
  std::string FSymbol;
  bool FSymbolDisp = false;
  std::string FWorkSymbol;
  RBarFont FBarFont;
  bool FTransparent = false;
  TColor FBarColor = clBlack;
  TColor FBackColor = clWhite;
  int FBarWidth = 0;
  int FBarHeight = 105;
  int FBarLeft = 0;
  int FBarTop = 0;
  int FBarSpaceUp = 0;
  int FBarSpaceDown = 0;
  int FBarSpaceLeft = 10;
  int FBarSpaceRight = 10;
  bool FMatch = true;
  TBarPictures FBarPicture = pbarEMF;
  int FElementRatio = 20;
  bool FBarEnabled = true;
  bool FBarDebug = false;
  bool FBarDisped = false;
  bool FClearOption = false;
  int FBarFrame = 0;
  TNotifyEvent FOnPaintBar;
  TNotifyEvent FOnPaintedBar;
  std::string FPattern;  // pattern of the drawing in progress
  RBarDrawing FLastDrawing;
};

}  // namespace vy
