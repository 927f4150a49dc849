/*
 * Turns one page of a book into a recording by running the metafile renderer.
 */
#include "uPageSource.h"

#include "uBooks.h"
#include "uVyMetafile.h"

namespace vy {

gfx::Recording CBookPageSource::renderPage(int pageNumber) {
  if (book_.vyr) {
    CVyMetafile meta(*book_.vyr, pageNumber, false);
    // A null recording falls through to the blank page below.
    if (meta.fMeta) return std::move(*meta.fMeta);
  }
  RPaperSize size = book_.paperType().getDefaultPaperSize();
  return gfx::Recording({0, 0, static_cast<double>(size.width), static_cast<double>(size.height)});
}

}  // namespace vy
