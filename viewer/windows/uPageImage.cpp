/*
 * Paints the exposed part of a page by rasterising its recording at device resolution and drawing
 * the result as an image. Once the run has failed it calls onFailure_ instead of drawing.
 */
#include "uPageImage.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>
#include <exception>
#include <stdexcept>

#include "Output.h"
#include "uLog.h"
#include "uOutOfMemory.h"

namespace vy {

TPageImage::TPageImage(std::function<const gfx::Recording*()> page, QWidget* parent,
                       std::function<void()> onFailure)
    : QWidget(parent), page_(std::move(page)), onFailure_(std::move(onFailure)) {
  // Qt no longer clears the background, so the white fill in paintEvent must come before every
  // return.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPageImage::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect exposed = event->rect() & rect();
  painter.fillRect(exposed, Qt::white);
  // A page drawn since the run failed may lack a part, and drawing it costs what is left.
  if (runHasFailed()) {
    if (onFailure_) onFailure_();
    return;
  }
  const gfx::Recording* page = page_ ? page_() : nullptr;
  if (!page || exposed.isEmpty()) return;
  try {
    const double ratio = devicePixelRatioF();
    const double fullWidth = width() * ratio, fullHeight = height() * ratio;
    // The exposed rectangle in whole device pixels, within the picture.
    const int left = static_cast<int>(std::floor(exposed.left() * ratio));
    // Edges round outwards so that no exposed pixel is missed. At a ratio of 1.5, columns 3 to 10
    // give floor(4.5) = 4 and ceil(11 * 1.5) = 17, 13 pixels wide; the 1 is added because right()
    // is inclusive.
    const int top = static_cast<int>(std::floor(exposed.top() * ratio));
    const int right =
        static_cast<int>(std::min(std::ceil((exposed.right() + 1) * ratio), std::ceil(fullWidth)));
    const int bottom = static_cast<int>(
        std::min(std::ceil((exposed.bottom() + 1) * ratio), std::ceil(fullHeight)));
    gfx::Raster raster =
        gfx::rasterizeRegion(*page, fullWidth, fullHeight, {left, top, right - left, bottom - top});
    if (raster.isEmpty()) {
      log.error("TPageImage", "error writeImage2.", "the page cannot be drawn at this size");
      return;
    }
    // Raster pixels are ARGB words, not premultiplied: the layout of QImage::Format_ARGB32.
    QImage image(reinterpret_cast<const uchar*>(raster.argb.data()), raster.width, raster.height,
                 raster.width * 4, QImage::Format_ARGB32);
    // Without the ratio Qt would draw the image enlarged by that factor. The image borrows the
    // raster's memory, so the raster must outlive the drawing.
    image.setDevicePixelRatio(ratio);
    // Rasterising may itself have made the run fail; the throw skips the incomplete picture, and
    // the check after the catch then reports it.
    if (runHasFailed()) throw std::runtime_error(runFailureText());
    painter.drawImage(QPointF(left / ratio, top / ratio), image);
  } catch (const std::exception& e) {
    log.error("TPageImage", "error writeImage2.", e.what());
  }
  if (runHasFailed() && onFailure_) onFailure_();
}

}  // namespace vy
