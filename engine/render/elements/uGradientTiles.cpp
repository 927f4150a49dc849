#include "uGradientTiles.h"

#include <algorithm>

#include "Graphics.h"
#include "Path.h"
#include "Recording.h"

namespace vy {

namespace {

// How far the drawing reaches past the box on every side, as a share of the box's larger side:
// at least a pixel of any fill drawn a few pixels large, and little enough that a mirrored ramp
// is written out over about as many periods as over the box alone.
constexpr double kMarginShare = 0.125;

std::unique_ptr<gfx::Brush> copyOf(const gfx::Brush& brush) {
  switch (brush.kind()) {
    case gfx::BrushKind::Solid:
      return std::make_unique<gfx::SolidBrush>(static_cast<const gfx::SolidBrush&>(brush));
    case gfx::BrushKind::LinearGradient:
      return std::make_unique<gfx::LinearGradientBrush>(
          static_cast<const gfx::LinearGradientBrush&>(brush));
    case gfx::BrushKind::PathGradient:
      return std::make_unique<gfx::PathGradientBrush>(
          static_cast<const gfx::PathGradientBrush&>(brush));
    case gfx::BrushKind::Texture:
      return std::make_unique<gfx::TextureBrush>(static_cast<const gfx::TextureBrush&>(brush));
  }
  return nullptr;
}

// The gradient's brush for a box of this size at the origin, painted once over the frame; the
// brush itself when it is not a gradient, null when there is none.
std::shared_ptr<const gfx::Brush> paintOnce(double width, double height,
                                            const CGradientTiles::GradientBrush& gradient) {
  std::unique_ptr<gfx::Brush> atOrigin = gradient({0, 0, width, height});
  if (!atOrigin) return nullptr;
  if (atOrigin->kind() != gfx::BrushKind::LinearGradient &&
      atOrigin->kind() != gfx::BrushKind::PathGradient)
    return atOrigin;
  const double margin = kMarginShare * std::max(width, height);
  const gfx::Rect frame{-margin, -margin, width + 2 * margin, height + 2 * margin};
  gfx::Recording drawing(frame);
  drawing.setRasterScale(0);  // its area is charged to the fills that use it
  {
    gfx::Graphics graphics(drawing);
    graphics.setAntialias(true);
    gfx::Path area;
    area.addRectangle(frame);
    graphics.fillPath(*atOrigin, area);
  }
  auto tiles = std::make_shared<gfx::TextureBrush>(drawing, frame);
  if (!tiles->isValid()) return atOrigin;
  // Painted once, where its frame lies; nothing beyond it.
  tiles->setWrapMode(gfx::WrapMode::Clamp);
  return tiles;
}

}  // namespace

std::unique_ptr<gfx::Brush> CGradientTiles::brush(const gfx::Rect& bounds,
                                                  const GradientBrush& gradient) {
  if (!bounds.isFinite() || !(bounds.width > 0) || !(bounds.height > 0)) return gradient(bounds);
  const auto key = std::make_pair(bounds.width, bounds.height);
  auto found = bySize_.find(key);
  if (found == bySize_.end())
    found = bySize_.emplace(key, paintOnce(bounds.width, bounds.height, gradient)).first;
  const std::shared_ptr<const gfx::Brush>& shared = found->second;
  if (!shared) return nullptr;
  std::unique_ptr<gfx::Brush> brush = copyOf(*shared);
  if (brush && brush->kind() == gfx::BrushKind::Texture) {
    const auto& tiles = static_cast<const gfx::TextureBrush&>(*brush);
    gfx::Matrix place;
    place.translate(bounds.x + tiles.tile().x, bounds.y + tiles.tile().y);
    if (!brush->setTransform(place)) return nullptr;
  }
  return brush;
}

}  // namespace vy
