#include "uPageImage.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>
#include <exception>

#include "Output.h"
#include "uLog.h"

namespace vy {

TPageImage::TPageImage(std::function<const gfx::Recording*()> page, QWidget* parent)
    : QWidget(parent), page_(std::move(page)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPageImage::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect exposed = event->rect() & rect();
  painter.fillRect(exposed, Qt::white);
  const gfx::Recording* page = page_ ? page_() : nullptr;
  if (!page || exposed.isEmpty()) return;
  try {
    const double ratio = devicePixelRatioF();
    const double fullWidth = width() * ratio, fullHeight = height() * ratio;
    // The exposed rectangle in whole device pixels, within the picture.
    const int left = static_cast<int>(std::floor(exposed.left() * ratio));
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
    image.setDevicePixelRatio(ratio);
    painter.drawImage(QPointF(left / ratio, top / ratio), image);
  } catch (const std::exception& e) {
    log.error("TPageImage", "error writeImage2.", e.what());
  }
}

}  // namespace vy
