#pragma once
// The drawings of one gradient that its fills share. A gradient in bounding-box units paints a
// fill as it paints every other fill of the same size, moved to where the fill lies: it is
// painted once per size, into a recording a little larger than the box (so that the fill's
// smoothed edges lie wholly on it), and each fill of that size gets that drawing, moved to its
// box. In a PDF the drawing is one form that every such fill names; a fill with a gradient of
// its own would write (and hold while the page is made) a shading of its own.
//
// The drawing layer charges the page what each costs as it is drawn: a drawing the stops it
// writes, each fill that replays it what the drawing holds (Graphics.h, WorkMeter.h).
//
// Usage (a gradient's `createBrush`):
//   return tiles_.brush(bounds, [&](const gfx::Rect& box) { return gradientBrush(box); });

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "Brush.h"
#include "Geometry.h"

namespace vy {

class CGradientTiles {
 public:
  using GradientBrush = std::function<std::unique_ptr<gfx::Brush>(const gfx::Rect& box)>;

  // The brush for a fill over `bounds`. `gradient` makes the gradient's own brush for a box; it is
  // called once per size. A gradient that paints one colour there, or nothing, gives that.
  std::unique_ptr<gfx::Brush> brush(const gfx::Rect& bounds, const GradientBrush& gradient);
  // How many sizes were painted.
  size_t drawings() const { return bySize_.size(); }

 private:
  // By width and height: the drawing's tiles, or the brush itself when it is not a gradient.
  std::map<std::pair<double, double>, std::shared_ptr<const gfx::Brush>> bySize_;
};

}  // namespace vy
