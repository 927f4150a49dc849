#pragma once
// A recording of drawing operations: the metafile of this system. Its frame is a rectangle in
// the recording's own units (for pages, tenths of a millimetre); what is drawn outside the
// frame is cut off. A recording is replayed by `Graphics::drawRecording`, which maps the frame
// onto a destination rectangle, and can itself be drawn into another recording (a page holds
// the recordings of its blocks). Draw into it with a `Graphics` made on it.
//
// A frame with a width or height that is not a positive finite number is refused (logged): the
// recording is then invalid, every graphics on it draws nothing, and drawing it draws nothing.
//
// A recording keeps count of the work drawn into it; drawing it a second time, or filling with
// its tiles again, charges that work again (WorkMeter.h). Drawing meant for pixels is charged
// also by the device area it covers, at `rasterScale` pixels per unit: a page's units are tenths
// of a millimetre, the default; a recording placed on another at a different scale is given its
// own (0: its area is not charged, as for tiles, whose fills are charged their area).

#include <cstdint>
#include <memory>

#include "Geometry.h"

namespace vy::gfx {

class Recording {
 public:
  explicit Recording(const Rect& frame);
  ~Recording();
  Recording(Recording&&) noexcept;
  Recording& operator=(Recording&&) noexcept;
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  bool isValid() const { return impl_ != nullptr; }
  // The frame as given (all zero when refused).
  const Rect& frame() const { return frame_; }
  // The work units charged for what was drawn into it (WorkMeter.h), recordings drawn into it
  // included: what replaying it costs again.
  int64_t work() const;
  // Pixels per unit at the nominal raster resolution (WorkMeter.h), read by the graphics made
  // on it afterwards. Set before drawing into it.
  double rasterScale() const;
  void setRasterScale(double pixelsPerUnit);

  struct Impl;  // the cairo recording surface, opaque outside the layer
  Impl* impl() const { return impl_.get(); }

 private:
  Rect frame_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vy::gfx
