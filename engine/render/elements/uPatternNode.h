#pragma once
// The pattern paint server: the "pattern" element's children drawn once, when the element is
// read, by a drawing node of their own into a recording; every shape that names the pattern is
// filled with tiles cut from that recording.
//
// Tiles are (`x`, `y`, `width`, `height`) of the recording, in user units, repeated without
// flipping from the origin of the space the shape is filled in, whatever the shape's position:
// `x` and `y` choose where in the content a tile begins, not where the tiling starts. A
// "viewBox" sets the recording's frame and does not scale the content. There are no pattern
// units and no pattern transform. The tiles stay vector in PDF output.
//
// A pattern whose width or height is not above 0 paints nothing.

#include <memory>
#include <optional>

#include "Brush.h"
#include "Geometry.h"
#include "Recording.h"
#include "XmlDocument.h"
#include "uCss.h"

namespace vy {

class CViewerContext;

class CPatternNode : public CPaintServer {
 public:
  // Draws the children of `node` (a "pattern" element with computed style `css`) at once.
  // `book` is the open document's index and `context` (not owned, may be null) the viewer
  // context, both handed to the drawing node that draws the content.
  void create(const XmlNode& node, const CCss& css, int book, CViewerContext* context);
  // A new brush of tiles; null (paints nothing) when there is no tile.
  std::unique_ptr<gfx::Brush> createBrush() const;
  // The tiles do not depend on the shape's bounds.
  std::unique_ptr<gfx::Brush> createBrush(const gfx::Rect&) const override { return createBrush(); }

  double x = 0, y = 0;
  double width = 0, height = 0;
  int b = 0;
  // The frame of the recording, in user units.
  gfx::Rect frame;

 private:
  std::unique_ptr<gfx::Recording> meta;
  std::optional<gfx::TextureBrush> tiles_;
};

}  // namespace vy
