#pragma once
// A font made of outlines that another layer supplies (the text layer's own glyph shapes), for
// text that a PDF keeps as text: on cairo a user font, which a PDF holds as a Type 3 font with
// the shapes as given, so that no system font is embedded or named and a printer substitutes
// nothing. Glyphs drawn with `Graphics::fillGlyphs` carry their characters, so that the PDF can
// be searched and copied.
//
// A glyph's outline is in ems: 1 is the em, y points down, the origin is the pen position.
// Glyphs are added once and keep their index for the font's life; the outlines stay with the
// font (and with every drawing that used it) however long those live.
//
// Usage:
//   gfx::GlyphFont font;
//   uint32_t a = font.addGlyph(outlineInEms, 0.5);
//   const gfx::GlyphPosition run[] = {{a, {100, 200}, 1}};
//   g.fillGlyphs(font, gfx::Matrix(40, 0, 0, 40, 0, 0), run, "A", gfx::Color{0xFF000000});

#include <cstdint>
#include <memory>

#include "Matrix.h"
#include "Path.h"

namespace vy::gfx {

class GlyphFont {
 public:
  GlyphFont();
  ~GlyphFont();
  GlyphFont(const GlyphFont&) = delete;
  GlyphFont& operator=(const GlyphFont&) = delete;

  // Adds a glyph: its outline (filled with its own fill mode) and its advance, in ems. Its
  // index (from 1: 0 is an empty glyph); safe to call from any thread.
  uint32_t addGlyph(Path outline, double advance);
  uint32_t glyphCount() const;
  // Adds the glyph's outline mapped by `place` (from ems) to `path`; false for an index never
  // given out or an empty glyph. Not charged: the layer's own, for glyphs `fillGlyphs` charged.
  bool appendOutline(uint32_t index, const Matrix& place, Path& path) const;

  struct Impl;  // the cairo font face and the outlines, opaque outside the layer
  Impl* impl() const { return impl_.get(); }

 private:
  std::unique_ptr<Impl> impl_;
};

// Adds a glyph's outline mapped by `place` to `path`, where a text is drawn as outline paths:
// the outline's segments are charged to the thread's work meter first ("glyph", as a path of
// them costs: WorkMeter.h), and an outline the meter refuses is not copied. False when refused,
// empty or not mappable.
bool appendGlyphOutline(const Path& outline, const Matrix& place, Path& path);

// While one lives on a thread, drawing on that thread is meant for a PDF or a printer: glyphs
// (`Graphics::fillGlyphs`) go into recordings as glyphs, to be kept as text by a PDF, and a clip
// of many segments gathers what is drawn under it into a group drawn through the clip once
// (`Graphics::intersectClip`). Otherwise glyphs are filled as their outline paths, the same
// shapes: a raster then places them exactly, where cairo would put a glyph on whole pixels; and
// clips are set plainly, each step under one paying its segments again.
class GlyphTextScope {
 public:
  GlyphTextScope();
  ~GlyphTextScope();
  GlyphTextScope(const GlyphTextScope&) = delete;
  GlyphTextScope& operator=(const GlyphTextScope&) = delete;
  static bool active();
};

// One glyph of a run: its index in the font, its origin in user space, and how many bytes of
// the run's UTF-8 text are the characters it shows.
struct GlyphPosition {
  uint32_t index = 0;
  Point origin;
  uint32_t textBytes = 0;
};

}  // namespace vy::gfx
