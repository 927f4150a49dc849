#pragma once
// Where the print engine and the preview get a page: one recording per shown page, at the
// document's paper size, one unit a tenth of a millimetre.

#include "Recording.h"

namespace vy {

class CBook;

class CPageSource {
 public:
  virtual ~CPageSource() = default;
  // Page `pageNumber` (from 1) of the document's shown pages.
  virtual gfx::Recording renderPage(int pageNumber) = 0;
};

// The book's own source: the page's frame at the document's paper size, with the page's
// drawing once the page renderer is linked in.
class CBookPageSource : public CPageSource {
 public:
  explicit CBookPageSource(CBook& book) : book_(book) {}
  gfx::Recording renderPage(int pageNumber) override;

 private:
  CBook& book_;
};

}  // namespace vy
