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

// The book's own source: the page rendered by the page renderer at the document's paper size
// (an empty page of that size while no document is open).
class CBookPageSource : public CPageSource {
 public:
  explicit CBookPageSource(CBook& book) : book_(book) {}
  gfx::Recording renderPage(int pageNumber) override;

 private:
  CBook& book_;
};

}  // namespace vy
