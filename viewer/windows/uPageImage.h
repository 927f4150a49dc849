#pragma once
// The picture of the page on screen. It draws the page's recording straight into the widget at
// the widget's size and device pixel ratio, white underneath, and only the part that is
// exposed, so a zoomed page is neither cut off nor blurred. Without a page it is white.

#include <QWidget>

#include <functional>

#include "Recording.h"

namespace vy {

class TPageImage : public QWidget {
 public:
  // `page` gives the recording to draw when the widget paints (null: none). Once the run has
  // failed (out of memory, a failure of the drawing library, the CPU time cap) the page is not
  // drawn again and `onFailure` is called instead, from the paint: it must not wait there.
  TPageImage(std::function<const gfx::Recording*()> page, QWidget* parent,
             std::function<void()> onFailure = {});

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<const gfx::Recording*()> page_;
  std::function<void()> onFailure_;
};

}  // namespace vy
