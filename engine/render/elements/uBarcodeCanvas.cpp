#include "uBarcodeCanvas.h"

#include <algorithm>
#include <cmath>

#include "Brush.h"
#include "Codepage.h"
#include "Path.h"
#include "uBarGfxPicture.h"
#include "uBarImage.h"
#include "uLog.h"
#include "uQRCodeGenerator.h"
#include "uTypeConv.h"

namespace vy {

namespace {

struct RTarget {
  gfx::Rect rect;
  bool drawable = false;
};

// The element's rectangle; not drawable when it has no area or a number is not finite, or the
// rotation is not finite.
RTarget targetOf(const CSvgAttr& svgAttr, double rotate) {
  const CCss& s = svgAttr.css;
  RTarget t{{s.getX(0), s.getY(0), s.width, s.height}, false};
  t.drawable = t.rect.isFinite() && t.rect.width > 0 && t.rect.height > 0 && std::isfinite(rotate);
  return t;
}

// The graphics' transform turned by `degrees` about the rectangle's top-left corner, before
// the element's own transform; the transform of entry comes back on destruction.
class RotatedTransform {
 public:
  RotatedTransform(gfx::Graphics& graphics, const gfx::Rect& rect, double degrees)
      : graphics_(graphics), saved_(graphics.transform()) {
    gfx::Matrix turned = saved_;
    placed_ = turned.rotateAt(degrees, {rect.x, rect.y}, gfx::MatrixOrder::Prepend) &&
              graphics_.setTransform(turned) && graphics_.reaches(rect);
    // Drawn under the matrix of entry, or pinned to the page's edge, the symbol would lie
    // elsewhere: it is left out.
    if (!placed_) log.warn("BarcodeMain", "rectangle out of the drawing's reach: not drawn.");
  }
  ~RotatedTransform() { graphics_.setTransform(saved_); }
  RotatedTransform(const RotatedTransform&) = delete;
  RotatedTransform& operator=(const RotatedTransform&) = delete;
  bool placed() const { return placed_; }

 private:
  gfx::Graphics& graphics_;
  gfx::Matrix saved_;
  bool placed_ = false;
};

TBarTypes linearType(EnumBarcodeType type) {
  switch (type) {
    case BARCODE_CODE39: return cbarCODE39;
    case BARCODE_CODE93: return cbarCODE93;
    case BARCODE_CODE128: return cbarCODE128;
    case BARCODE_CTF: return cbarCTF;
    case BARCODE_CUSTOMER: return cbarCUSTOMER;
    case BARCODE_IATA: return cbarIATA;
    case BARCODE_ITF: return cbarITF;
    case BARCODE_NEC: return cbarNEC;
    case BARCODE_NW7: return cbarNW7;
    case BARCODE_MATRIX: return cbarMATRIX;
    case BARCODE_UPC: return cbarUPC;
    default: return cbarJAN;
  }
}

TQRCodeEncoding qrEncoding(EnumBarcodeType type) {
  switch (type) {
    case BARCODE_QR_UTF8_BOM: return qrUTF8BOM;
    case BARCODE_QR_SHIFTJIS: return qrShiftJIS;
    default: return qrUTF8NoBOM;
  }
}

// Data as a log line quotes it: its first 80 characters.
std::string quotedData(std::string_view data) {
  const std::string_view head = firstUtf8Chars(data, 80);
  return head.size() < data.size() ? std::string(head) + "..." : std::string(head);
}

// A start or stop code the generator takes: one of the capitals A to D.
bool isGeneratorCode(const std::string& code) {
  return code.size() == 1 && code[0] >= 'A' && code[0] <= 'D';
}

}  // namespace

std::vector<RModuleRect> darkModuleRectangles(const TQRCodeGenerator& qr) {
  std::vector<RModuleRect> done;
  // The rectangles that reach the row above: a run of the next row that spans exactly the same
  // columns makes one of them a row taller; the others end there. Both lists run left to right.
  std::vector<RModuleRect> open, next;
  auto closeBefore = [&](size_t& i, int column) {
    for (; i < open.size() && open[i].column < column; ++i) done.push_back(open[i]);
  };
  for (int r = 0; r < qr.Rows(); ++r) {
    next.clear();
    size_t i = 0;
    for (int c = 0; c < qr.Columns();) {
      if (!qr.IsBlack(r, c)) {
        ++c;
        continue;
      }
      const int start = c;
      while (c < qr.Columns() && qr.IsBlack(r, c)) ++c;
      closeBefore(i, start);
      if (i < open.size() && open[i].column == start && open[i].columns == c - start) {
        next.push_back(open[i++]);
        ++next.back().rows;
      } else {
        next.push_back({start, r, c - start, 1});
      }
    }
    closeBefore(i, qr.Columns() + 1);
    std::swap(open, next);
  }
  done.insert(done.end(), open.begin(), open.end());
  return done;
}

std::string code128SetCData(std::string data) {
  std::replace(data.begin(), data.end(), '[', '<');
  std::replace(data.begin(), data.end(), ']', '>');
  const bool digitsOnly = !data.empty() && std::all_of(data.begin(), data.end(),
                                                       [](char c) { return c >= '0' && c <= '9'; });
  if (digitsOnly && data.size() % 2 == 1) data.insert(data.size() - 1, "<CODEB>");
  return data;
}

void writeBarcode(gfx::Graphics& graphics, const XmlNode&, CBarcodeAttr& barcodeAttr,
                  const CSvgAttr& svgAttr, const BarTextOutliner& outliner,
                  const BarcodeWork& spend) {
  log.start("barCanv", "writeBarcode.");
  if (log.isTrace) {
    const CCss& s = svgAttr.css;
    log.trace("barCanv", "writeBarcode.",
              vstr(s.getX(0)) + "," + vstr(s.getY(0)) + "," + vstr(s.width) + "," + vstr(s.height));
  }
  if (isQrType(barcodeAttr.barcodeType)) BarcodeMainQR(graphics, barcodeAttr, svgAttr, spend);
  else BarcodeMain(graphics, barcodeAttr, svgAttr, outliner, spend);
  log.fin("BarCanv", "writeBarcode.");
}

namespace {

// The symbol's drawing replayed straight onto the graphics, its frame mapped onto `dest` and
// cut to it: what drawing its recording shows, without a group of its own (in a PDF each group
// is a compressed stream of its own, and a page of barcodes spent most of its time on them).
// The generator's colours are opaque, so nothing differs from painting the recording whole.
void drawSymbol(gfx::Graphics& graphics, const gfx::Recording& symbol, const TBarImage& bar,
                const BarTextOutliner& outliner, const gfx::Rect& dest) {
  const gfx::Rect& frame = symbol.frame();
  const gfx::Graphics::StateToken state = graphics.save();
  graphics.intersectClip(dest);
  gfx::Matrix place = graphics.transform();
  place.translate(dest.x, dest.y);
  place.scale(dest.width / frame.width, dest.height / frame.height);
  place.translate(-frame.x, -frame.y);
  if (graphics.setTransform(place)) {
    CBarGfxSurface surface(graphics, outliner);
    TBarImage::Replay(surface, bar.LastDrawing(), bar.BarFont());
  }
  graphics.restore(state);
}

// A character drawn as an outline costs as much as this many rectangles.
constexpr size_t kStepsPerCharacter = 10;

// Rectangles, and the characters of the texts (each an outline of its own).
size_t drawingSteps(const RBarDrawing& drawing) {
  size_t steps = 0;
  for (const RBarDrawOp& op : drawing.ops)
    steps += op.kind == RBarDrawOp::opFill ? 1 : op.text.size() * kStepsPerCharacter;
  return steps;
}

}  // namespace

void BarcodeMain(gfx::Graphics& graphics, CBarcodeAttr& barcodeAttr, const CSvgAttr& svgAttr,
                 const BarTextOutliner& outliner, const BarcodeWork& spend) {
  log.start("BarcodeMain", "");
  const RTarget target = targetOf(svgAttr, barcodeAttr.rotate);
  if (!target.drawable) {
    log.info("BarcodeMain", "no rectangle to draw into.");
    log.fin("BarcodeMain.", "");
    return;
  }
  if (!spend(TBarcodeWork::data, barcodeAttr.data.size())) {
    log.fin("BarcodeMain.", "past the work limit");
    return;
  }
  TBarImage bar;
  CBarGfxPicture picture(outliner);
  CBarGfxSurface canvas(outliner);
  bar.Picture = &picture;
  bar.Canvas = &canvas;
  bar.SetBarType(linearType(barcodeAttr.barcodeType));
  bar.SetStopChar('A');
  bar.SetStartChar(isGeneratorCode(barcodeAttr.startCode) ? barcodeAttr.startCode[0] : 'A');
  if (isGeneratorCode(barcodeAttr.stopCode)) bar.SetStopChar(barcodeAttr.stopCode[0]);
  if (barcodeAttr.barcodeType == BARCODE_CODE128 && barcodeAttr.startCode == "C")
    barcodeAttr.data = code128SetCData(barcodeAttr.data);
  if (log.isDebug)
    log.debug("BarcodeMain. StartChar",
              std::string(1, bar.StartChar()) + "/" + barcodeAttr.startCode);
  int ratio = 20;
  if (barcodeAttr.element >= 2.0 && barcodeAttr.element <= 3.0)
    ratio = static_cast<int>(std::floor(barcodeAttr.element * 10 + 1e-9));
  bar.SetElementRatio(ratio);
  bar.SetCD(barcodeAttr.cd);
  bar.SetCode(barcodeAttr.data);

  const gfx::Recording* symbol = picture.recording();
  if (!symbol) {
    log.warn("BarcodeMain",
             std::string("data not encoded as ") + barcodeTypeName(barcodeAttr.barcodeType) + ".",
             quotedData(barcodeAttr.data));
  } else if (spend(TBarcodeWork::drawing, drawingSteps(bar.LastDrawing()))) {
    RotatedTransform turned(graphics, target.rect, barcodeAttr.rotate);
    if (turned.placed()) drawSymbol(graphics, *symbol, bar, outliner, target.rect);
  }
  log.fin("BarcodeMain.", "");
}

void BarcodeMainQR(gfx::Graphics& graphics, const CBarcodeAttr& barcodeAttr,
                   const CSvgAttr& svgAttr, const BarcodeWork& spend) {
  log.start("BarcodeMainQR.", quotedData(barcodeAttr.data));
  const RTarget target = targetOf(svgAttr, barcodeAttr.rotate);
  if (!target.drawable) {
    log.info("BarcodeMainQR.", "no rectangle to draw into.");
    log.fin("BarcodeMainQR.", "");
    return;
  }
  if (!spend(TBarcodeWork::data, barcodeAttr.data.size())) {
    log.fin("BarcodeMainQR.", "past the work limit");
    return;
  }
  TQRCodeGenerator qr;
  // Each setter encodes anew: the data comes last, so that it is encoded once.
  qr.SetEncoding(qrEncoding(barcodeAttr.barcodeType));
  qr.SetQuietZone(barcodeAttr.quietZone);
  qr.SetData(barcodeAttr.data);
  const int rows = qr.Rows(), columns = qr.Columns();
  if (log.isDebug) log.debug("BarcodeMainQR.Size:", vstr(rows), vstr(columns));
  if (qr.Elements().empty() || rows <= 0 || columns <= 0) {
    log.warn("BarcodeMainQR.", "data not encoded as QR code.", quotedData(barcodeAttr.data));
    log.fin("BarcodeMainQR.", "");
    return;
  }

  const std::vector<RModuleRect> rectangles = darkModuleRectangles(qr);
  if (!spend(TBarcodeWork::modules, rectangles.size())) {
    log.fin("BarcodeMainQR.", "past the work limit");
    return;
  }
  gfx::Path dark(gfx::FillMode::Winding);
  for (const RModuleRect& m : rectangles)
    dark.addRectangle({static_cast<double>(m.column), static_cast<double>(m.row),
                       static_cast<double>(m.columns), static_cast<double>(m.rows)});

  RotatedTransform turned(graphics, target.rect, barcodeAttr.rotate);
  gfx::Matrix modules = graphics.transform();
  modules.translate(target.rect.x, target.rect.y);
  modules.scale(target.rect.width / columns, target.rect.height / rows);
  if (turned.placed() && graphics.setTransform(modules)) {
    gfx::Path light;
    light.addRectangle({0, 0, static_cast<double>(columns), static_cast<double>(rows)});
    graphics.fillPath(gfx::SolidBrush(gfx::Color{0xFFFFFFFF}), light);
    if (!dark.isEmpty()) graphics.fillPath(gfx::SolidBrush(gfx::Color{0xFF000000}), dark);
  }
  log.fin("BarcodeMainQR.", "");
}

}  // namespace vy
