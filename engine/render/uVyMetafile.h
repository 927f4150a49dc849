#pragma once
// One page of the document rendered as a recording: the unit that the preview and the print
// engines draw onto the screen or the sheet, scaled to the paper. The frame is (0, 0, paper
// width, paper height) in tenths of a millimetre, so one drawing unit is 0.1 mm of paper.
// Every page has the document's paper size, whatever its own attributes say.

#include <memory>

#include "Recording.h"

namespace vy {

class CVyrNode;

class CVyMetafile {
 public:
  // Renders shown page `page` (from 1), or hidden page `page` when `hidden` is set.
  CVyMetafile(CVyrNode& vyr, int page, bool hidden);
  ~CVyMetafile();
  CVyMetafile(const CVyMetafile&) = delete;
  CVyMetafile& operator=(const CVyMetafile&) = delete;

  // Renders another page into a new recording; the previous one is freed first. A page
  // number outside the document gives an empty page at the paper size.
  void changePage(int page, bool hidden);
  // Replaces the recording by an empty one of that size.
  void createMeta(int width, int height);
  void freeMeta();

  // The rendered page; null before the first rendering.
  std::unique_ptr<gfx::Recording> fMeta;
  int nowPage = 0;
  CVyrNode* vyr = nullptr;
};

}  // namespace vy
