#pragma once
// Brushes for filling paths, shaped like the GDI+ brushes the renderer uses:
//   SolidBrush          one ARGB colour;
//   LinearGradientBrush a ramp from one point to another, optionally through interpolation
//                       colours, optionally gamma corrected, repeated (mirrored or not)
//                       beyond its ends;
//   PathGradientBrush   a ramp from an ellipse's edge to a centre point, painting nothing
//                       outside the ellipse;
//   TextureBrush        a part of a recording, repeated as tiles.
// Gradient and texture brushes carry a transform from brush space to world space.
//
// Brushes are plain values (copyable), inspectable by tests and test doubles through `kind()`
// and their getters; only the graphics turns them into cairo patterns.

#include <memory>
#include <vector>

#include "Geometry.h"
#include "Matrix.h"

namespace vy::gfx {

class Recording;

enum class BrushKind { Solid, LinearGradient, PathGradient, Texture };

// Beyond the ends of a gradient or the tile of a texture. Clamp pads a gradient with its end
// colours and paints a texture once. The flip modes mirror in both directions (cairo cannot
// mirror in one only); on a linear gradient that makes no difference.
enum class WrapMode { Tile, TileFlipX, TileFlipY, TileFlipXY, Clamp };

// A colour at a position of a ramp (0 .. 1).
struct ColorStop {
  Color color;
  double position = 0;
  friend bool operator==(const ColorStop&, const ColorStop&) = default;
};

class Brush {
 public:
  virtual ~Brush() = default;
  BrushKind kind() const { return kind_; }

  // Brush space to world space; the identity at creation. Solid brushes ignore it.
  const Matrix& transform() const { return transform_; }
  // Refuses (logs, returns false) a singular or non-finite matrix.
  bool setTransform(const Matrix& matrix);
  bool multiplyTransform(const Matrix& matrix, MatrixOrder order = MatrixOrder::Prepend);

 protected:
  explicit Brush(BrushKind kind) : kind_(kind) {}
  Brush(const Brush&) = default;
  Brush& operator=(const Brush&) = default;

 private:
  BrushKind kind_;
  Matrix transform_;
};

class SolidBrush : public Brush {
 public:
  explicit SolidBrush(Color color) : Brush(BrushKind::Solid), color_(color) {}
  Color color() const { return color_; }

 private:
  Color color_;
};

// Shared by the two gradients: the ramp and gamma correction.
class GradientBrush : public Brush {
 public:
  // Replaces the ramp. At least one stop; positions are used as given (a ramp whose positions
  // decrease shows what cairo makes of it); refused (logged) when empty or not finite.
  bool setInterpolationColors(std::vector<ColorStop> stops);
  const std::vector<ColorStop>& interpolationColors() const { return stops_; }
  // Interpolation in linear light (gamma 2.2) instead of in the stored colour values.
  bool gammaCorrection() const { return gamma_; }
  void setGammaCorrection(bool on) { gamma_ = on; }

 protected:
  using Brush::Brush;
  std::vector<ColorStop> stops_;
  bool gamma_ = false;
};

class LinearGradientBrush : public GradientBrush {
 public:
  // Colour c1 at p1, c2 at p2, lines of equal colour perpendicular to p1-p2. Equal points give
  // a brush that paints the first colour.
  LinearGradientBrush(Point p1, Point p2, Color c1, Color c2);
  Point startPoint() const { return p1_; }
  Point endPoint() const { return p2_; }
  // GDI+'s blend: factors (0 = c1, 1 = c2) at positions; stored as interpolation colours.
  bool setBlend(const std::vector<double>& factors, const std::vector<double>& positions);
  WrapMode wrapMode() const { return wrap_; }
  void setWrapMode(WrapMode mode) { wrap_ = mode; }

 private:
  Point p1_, p2_;
  Color c1_, c2_;
  WrapMode wrap_ = WrapMode::Tile;
};

// The ramp's position 0 is the ellipse's edge and 1 its centre point.
class PathGradientBrush : public GradientBrush {
 public:
  // On the ellipse in `box`, centre point at the box's centre, centre and edge opaque white
  // until the setters below or interpolation colours say otherwise.
  explicit PathGradientBrush(const Rect& box);
  const Rect& ellipse() const { return box_; }
  Point centerPoint() const { return centre_; }
  // A point inside the ellipse; refused when outside or not finite.
  bool setCenterPoint(Point centre);
  void setCenterColor(Color color);
  void setSurroundColor(Color color);

 private:
  void rebuildStops();

  Rect box_;
  Point centre_;
  Color centreColor_{0xFFFFFFFF};
  Color surroundColor_{0xFFFFFFFF};
};

// Tiles of the part `tile` (in the recording's own units) of a recording, the first tile's
// top-left corner at the brush-space origin, each tile `tile.width` x `tile.height` units.
// The brush keeps its own copy of the tile: the recording may go away after. Its copies share
// the tile: each fill with any of them but the first charges the recording's work.
class TextureBrush : public Brush {
 public:
  TextureBrush(const Recording& recording, const Rect& tile);
  const Rect& tile() const { return tile_; }
  WrapMode wrapMode() const { return wrap_; }
  void setWrapMode(WrapMode mode) { wrap_ = mode; }
  // False when the tile or the recording was refused; such a brush paints nothing.
  bool isValid() const { return content_ != nullptr; }

  struct Content;  // the tile's recording, opaque outside the layer
  const std::shared_ptr<const Content>& content() const { return content_; }

 private:
  Rect tile_;
  WrapMode wrap_ = WrapMode::Tile;
  std::shared_ptr<const Content> content_;
};

}  // namespace vy::gfx
