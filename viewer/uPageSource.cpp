#include "uPageSource.h"

#include "uBooks.h"

namespace vy {

gfx::Recording CBookPageSource::renderPage(int pageNumber) {
  RPaperSize size = book_.paperType().getDefaultPaperSize();
  return gfx::Recording({0, 0, static_cast<double>(size.width), static_cast<double>(size.height)});
}

}  // namespace vy
