/*
 * Validates and stores what each kind of brush paints; cairo is used here only to record a
 * texture's private tile. A refused setter returns false and leaves the brush as it was, while a
 * constructor given bad input falls back to a state that still can be handed to Graphics. Both
 * gradients keep their ramp in the shared `stops_`, so whichever call wrote it last decides what
 * is painted.
 */
#include "Brush.h"

#include <algorithm>
#include <cmath>

#include "CairoBackend.h"
#include "GfxLog.h"

namespace vy::gfx {

bool Brush::setTransform(const Matrix& matrix) {
  if (!matrix.isInvertible()) {
    logWarn("Brush", "setTransform", "refused: singular or not finite");
    return false;
  }
  transform_ = matrix;
  return true;
}

// Works on a copy, so a product that fails or comes out singular leaves the current transform in
// force.
bool Brush::multiplyTransform(const Matrix& matrix, MatrixOrder order) {
  Matrix m = transform_;
  if (!m.multiply(matrix, order)) return false;
  return setTransform(m);
}

bool GradientBrush::setInterpolationColors(std::vector<ColorStop> stops) {
  if (stops.empty() || std::any_of(stops.begin(), stops.end(),
                                   [](const ColorStop& s) { return !std::isfinite(s.position); })) {
    logWarn("Brush", "setInterpolationColors", "refused: no stops or a position not finite");
    return false;
  }
  stops_ = std::move(stops);
  return true;
}

LinearGradientBrush::LinearGradientBrush(Point p1, Point p2, Color c1, Color c2)
    : GradientBrush(BrushKind::LinearGradient), p1_(p1), p2_(p2), c1_(c1), c2_(c2) {
  if (!isFinite(p1) || !isFinite(p2)) {
    logWarn("Brush", "LinearGradientBrush", "end points not finite: painting the first colour");
    // Graphics paints equal end points as the first stop's solid colour, so it never divides by
    // the length between them.
    p1_ = p2_ = Point{};
  }
  stops_ = {{c1, 0.0}, {c2, 1.0}};
}

// Mixes from the constructor's two colours, not from the current stops, so a second blend replaces
// the first instead of compounding with it.
bool LinearGradientBrush::setBlend(const std::vector<double>& factors,
                                   const std::vector<double>& positions) {
  if (factors.empty() || factors.size() != positions.size()) {
    logWarn("Brush", "setBlend", "refused: factors and positions do not match");
    return false;
  }
  auto mix = [](uint8_t a, uint8_t b, double f) {
    // With a = 0, b = 255 and f = 0.5 the sum is 127.5, which lround takes to 128.
    return uint8_t(std::clamp(std::lround(a + (b - a) * f), 0L, 255L));
  };
  std::vector<ColorStop> stops;
  for (size_t i = 0; i < factors.size(); ++i) {
    const double f = std::clamp(factors[i], 0.0, 1.0);
    stops.push_back(
        {Color::fromArgb(mix(c1_.alpha(), c2_.alpha(), f), mix(c1_.red(), c2_.red(), f),
                         mix(c1_.green(), c2_.green(), f), mix(c1_.blue(), c2_.blue(), f)),
         positions[i]});
  }
  return setInterpolationColors(std::move(stops));
}

PathGradientBrush::PathGradientBrush(const Rect& box)
    : GradientBrush(BrushKind::PathGradient), box_(box) {
  if (!box.isFinite()) {
    logWarn("Brush", "PathGradientBrush", "ellipse not finite: painting nothing");
    // An empty box has radii of zero, for which Graphics makes no pattern.
    box_ = Rect{};
  }
  centre_ = {box_.x + box_.width / 2, box_.y + box_.height / 2};
  rebuildStops();
}

bool PathGradientBrush::setCenterPoint(Point centre) {
  const double rx = box_.width / 2, ry = box_.height / 2;
  const double cx = box_.x + rx, cy = box_.y + ry;
  if (!isFinite(centre) || rx == 0 || ry == 0) {
    logWarn("Brush", "setCenterPoint", "refused: not finite");
    return false;
  }
  // Measured in radii from the middle, the ellipse is the unit circle. In a box of 200 x 100 at
  // the origin, (160, 90) gives u = 0.6 and v = 0.8: just on the edge, where the small tolerance
  // absorbs rounding.
  const double u = (centre.x - cx) / rx, v = (centre.y - cy) / ry;
  if (u * u + v * v > 1.0 + 1e-9) {
    logWarn("Brush", "setCenterPoint", "refused: outside the ellipse");
    return false;
  }
  centre_ = centre;
  return true;
}

void PathGradientBrush::setCenterColor(Color color) {
  centreColor_ = color;
  rebuildStops();
}

void PathGradientBrush::setSurroundColor(Color color) {
  surroundColor_ = color;
  rebuildStops();
}

// Writes the whole ramp anew, so setting either colour discards interpolation colours given
// before.
void PathGradientBrush::rebuildStops() { stops_ = {{surroundColor_, 0.0}, {centreColor_, 1.0}}; }

TextureBrush::TextureBrush(const Recording& recording, const Rect& tile)
    : Brush(BrushKind::Texture), tile_(tile) {
  if (!recording.isValid() || !tile.isFinite() || !(tile.width > 0) || !(tile.height > 0)) {
    logWarn("Brush", "TextureBrush", "refused: invalid recording or tile without area");
    return;
  }
  // The tile gets a recording of its own, so that repeating it repeats exactly the tile.
  const cairo_rectangle_t extents{0, 0, tile.width, tile.height};
  cairo_surface_t* s = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
  cairo_t* cr = cairo_create(s);
  // The offset brings the tile's corner to the origin: for a tile at (30, 40), the recording's
  // point (30, 40) lands on (0, 0).
  cairo_set_source_surface(cr, recording.impl()->surface, -tile.x, -tile.y);
  cairo_paint(cr);
  const cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  if (status != CAIRO_STATUS_SUCCESS || cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    logWarn("Brush", "TextureBrush", cairo_status_to_string(status));
    cairo_surface_destroy(s);
    return;
  }
  // Every fill with the tiles replays what the recording holds.
  HeldWork* tileWork = heldWork(s);
  const HeldWork* recorded = heldWork(recording.impl()->surface);
  // The paint above went straight to cairo, past the charging in Graphics, so the units are
  // carried over by hand. `replayed` stays false, which lets the first fill go without paying for
  // them.
  if (tileWork && recorded) tileWork->units = recorded->units;
  auto content = std::make_shared<Content>();
  // From here Content owns the surface and destroys it with the last brush that shares it.
  content->surface = s;
  content_ = std::move(content);
}

}  // namespace vy::gfx
