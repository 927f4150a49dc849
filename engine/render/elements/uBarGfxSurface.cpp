/*
 * Turns a barcode's rectangles and texts into path fills on a graphics. A rectangle first waits in
 * run_, which grows while the next one touches its right edge; addRun moves it to pending_, and
 * flush fills pending_ in one colour. A new colour, a drawn text or the destructor flushes, so
 * earlier shapes stay beneath later ones. Without a graphics the surface only measures.
 */
#include "uBarGfxSurface.h"

#include <cmath>

#include "Brush.h"
#include "Font.h"
#include "uLog.h"

namespace vy {

namespace {

constexpr const char* kLocation = "CBarGfxSurface";

int toPixels(double length) {
  // Written as a negation so that NaN gives 0 as well; the cap below keeps the conversion within
  // int. 12.1 becomes 13.
  if (!(length > 0)) return 0;
  if (length > 1e6) return 1000000;
  return static_cast<int>(std::ceil(length));
}

}  // namespace

RBarTextOutline noBarTextOutline(const std::string&, const RBarFont&) { return RBarTextOutline(); }

RBarTextOutline textLayerBarOutline(const std::string& text, const RBarFont& font) {
  // The ascent of the faces the font aliases map to (IPA, Liberation) is close to 0.88 em.
  constexpr double kAscent = 0.88;
  RBarTextOutline line;
  if (!(font.height > 0)) return line;
  const text::FontRequest request{font.name, font.bold, font.italic};
  const double em = font.height;
  line.path = text::textOutline(text, request, em, {0, kAscent * em});
  line.width = text::textWidth(text, request, em);
  line.height = em;
  return line;
}

gfx::Color toGfxColor(TColor color) {
  // Red sits in the lowest byte: 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
  return gfx::Color::fromArgb(0xFF, color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// graphics_ takes its pointer from own_, so own_ must stay declared before it.
CBarGfxSurface::CBarGfxSurface(gfx::Recording& target, BarTextOutliner outliner)
    : own_(std::make_unique<gfx::Graphics>(target)),
      graphics_(own_.get()),
      outliner_(std::move(outliner)) {
  graphics_->setAntialias(false);
}

CBarGfxSurface::CBarGfxSurface(gfx::Graphics& target, BarTextOutliner outliner)
    : graphics_(&target), borrowedState_(target.save()), outliner_(std::move(outliner)) {
  graphics_->setAntialias(false);
}

CBarGfxSurface::CBarGfxSurface(BarTextOutliner outliner) : outliner_(std::move(outliner)) {}

CBarGfxSurface::~CBarGfxSurface() {
  // Must come before the restore, while antialiasing is still off.
  flush();
  if (!own_ && graphics_) graphics_->restore(borrowedState_);
}

void CBarGfxSurface::flush() {
  addRun();
  if (graphics_ && !pending_.isEmpty())
    graphics_->fillPath(gfx::SolidBrush(toGfxColor(pendingColor_)), pending_);
  pending_.reset();
}

void CBarGfxSurface::addRun() {
  if (run_.right > run_.left)
    pending_.addRectangle({static_cast<double>(run_.left), static_cast<double>(run_.top),
                           static_cast<double>(run_.right - run_.left),
                           static_cast<double>(run_.bottom - run_.top)});
  run_ = {};
}

void CBarGfxSurface::fillRect(const RBarRect& rect, TColor color) {
  if (!graphics_ || rect.right <= rect.left || rect.bottom <= rect.top) return;
  // The gathered shapes are filled with pendingColor_, so they must go out before it changes.
  if (color != pendingColor_) flush();
  pendingColor_ = color;
  // The modules of one bar become one rectangle: a shorter path to fill and to write.
  if (run_.right == rect.left && run_.top == rect.top && run_.bottom == rect.bottom &&
      run_.right > run_.left) {
    // A run from 0 to 2 followed by a module from 2 to 5 becomes one from 0 to 5.
    run_.right = rect.right;
    return;
  }
  addRun();
  run_ = rect;
}

RBarTextOutline CBarGfxSurface::outline(const std::string& text, const RBarFont& font) {
  RBarTextOutline result = outliner_ ? outliner_(text, font) : RBarTextOutline();
  // A text with a width but no path, such as spaces, is not reported.
  if (result.path.isEmpty() && !(result.width > 0) && !toldNoText_) {
    toldNoText_ = true;
    log.info(kLocation, "barcode text not drawn: no text outlines.", text);
  }
  return result;
}

void CBarGfxSurface::drawText(int x, int y, const std::string& text, const RBarFont& font) {
  if (!graphics_ || text.empty()) return;
  RBarTextOutline line = outline(text, font);
  if (line.path.isEmpty()) return;
  // Bars gathered so far are filled first, or they would later cover the text.
  flush();
  gfx::Matrix move;
  move.translate(x, y);
  if (!line.path.transform(move)) return;
  graphics_->fillPath(gfx::SolidBrush(toGfxColor(font.color)), line.path);
}

RBarTextSize CBarGfxSurface::measureText(const std::string& text, const RBarFont& font) {
  if (text.empty()) return {};
  RBarTextOutline line = outline(text, font);
  return {toPixels(line.width), toPixels(line.height)};
}

}  // namespace vy
