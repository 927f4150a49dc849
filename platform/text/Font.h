#pragma once
// The text layer: fonts chosen by family, weight and style through fontconfig, measured and
// outlined with FreeType, as the system's code expects of GDI fonts.
//
// - Sizes are em heights in whole pixels at 96 dpi (GDI's font height for a point size:
//   `emPixelsForPoints`).
// - Advances are A+B+C: the unhinted advance rounded to whole pixels at the em size.
// - Outlines are unhinted, in pixels at the em size, y down on the page, transformed by a
//   2x2 glyph matrix (GDI's MAT2, whose y axis points up) and placed at an origin; quadratic
//   pieces become exactly equivalent cubics.
// - A family that lacks the asked weight or style is emboldened or slanted, as the Windows
//   font mapper does; a family that no installed font has falls back to fontconfig's choice,
//   logged once per family.
// - A character that the chosen face lacks is drawn from the first face of fontconfig's ordered
//   list for that family, weight and style that has it (`fontFor`), as a browser does.
// - Requests that resolve to one face (at one synthesis and orientation) share one `Font`: one
//   cache of glyphs and one glyph font, so one font in a PDF. Looking a new family name up costs
//   the page's work (`kLookupUnits`), before fontconfig is asked.
// - Vertical ("@") fonts turn upright full-width characters a quarter turn anticlockwise and
//   substitute their vertical forms (OpenType 'vert'), so that a run drawn with a clockwise
//   quarter turn stands them upright.
//
// Outlines and advances are computed once per font and character for the whole process (in
// font units; sizes only scale them), so repeated glyphs cost a lookup. Everything here is
// safe to call from any thread.
//
// Usage:
//   auto font = text::Font::select({"IPAGothic"});
//   int px = text::emPixelsForPoints(75);            // 100 px em
//   int w = font->advance(U'A', px);                 // 50
//   gfx::Path path(gfx::FillMode::Winding);
//   font->appendOutline(U'A', px, {}, {10, 100}, path);

#include <bitset>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Geometry.h"
#include "GlyphFont.h"
#include "Graphics.h"
#include "Path.h"

namespace vy::text {

struct FontRequest {
  std::string family;  // UTF-8, as the document names it
  bool bold = false;
  bool italic = false;
  bool vertical = false;  // the "@" variant
  friend bool operator==(const FontRequest&, const FontRequest&) = default;
};

// GDI's glyph matrix: x' = m11 x + m21 y, y' = m12 x + m22 y, with y pointing up.
struct GlyphMatrix {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1;
};

// The em height in pixels at 96 dpi of a font of `points` points (rounded like MulDiv).
int emPixelsForPoints(int points);

class FontFace;

class Font {
 public:
  // The font for a request; the same object for the same request. Never null: an unknown
  // family gets fontconfig's fallback. Null only when no font is installed at all (logged).
  static std::shared_ptr<const Font> select(const FontRequest& request);

  // The font that draws `ch`: this one when its face has the character (and for a control
  // character, and always for a vertical font), else the first face of fontconfig's ordered list
  // for this font's family, weight and style that has it; null when no installed face has it.
  const Font* fontFor(char32_t ch) const;
  // True when the face has a glyph for the character.
  bool hasCharacter(char32_t ch) const;

  // A+B+C in whole pixels at an em height of `emPixels`; 0 (logged) when it cannot be measured.
  int advance(char32_t ch, int emPixels) const;
  // The unrounded advance in ems.
  double advanceEm(char32_t ch) const;
  // Adds the character's outline (closed figures) to `path`; false when the character has no
  // outline (a space, a control character, a glyph the font lacks). Non-finite input adds
  // nothing, and so does an outline the drawing layer's work meter refuses
  // (`gfx::appendGlyphOutline`).
  bool appendOutline(char32_t ch, double emPixels, const GlyphMatrix& matrix, gfx::Point origin,
                     gfx::Path& path) const;
  // A run of characters filled in one colour: each character's outline at its origin under its
  // glyph matrix, at an em height of `emPixels` (the shapes of `appendOutline`), drawn as glyphs
  // of the font's own glyph font (`Graphics::fillGlyphs`): under a `gfx::GlyphTextScope` a PDF
  // holds each outline once, as a glyph of a Type 3 font built from it, with the characters
  // attached; otherwise the outlines are filled. Characters without an outline draw nothing.
  // A shaped glyph (`glyph` not 0) is a glyph of `font` (null: this font) by its index in the
  // face, attached to the characters `text` of its cluster: all of them on the cluster's first
  // glyph, none on the others.
  struct PlacedChar {
    PlacedChar(char32_t c, gfx::Point o, const GlyphMatrix& m, const Font* f = nullptr,
               uint32_t g = 0, std::u32string_view t = {})
        : ch(c), origin(o), matrix(m), font(f), glyph(g), text(t) {}
    char32_t ch;
    gfx::Point origin;
    GlyphMatrix matrix;
    const Font* font = nullptr;
    uint32_t glyph = 0;
    std::u32string_view text;
  };
  void fillRun(gfx::Graphics& graphics, double emPixels, std::span<const PlacedChar> chars,
               gfx::Color color) const;

  // Adds the outline of a glyph of the face by its index (from shaping), as `appendOutline`
  // adds a character's.
  bool appendGlyphOutline(uint32_t glyph, double emPixels, const GlyphMatrix& matrix,
                          gfx::Point origin, gfx::Path& path) const;
  const std::shared_ptr<FontFace>& face() const { return face_; }

  // The request that first chose this font.
  const FontRequest& request() const { return request_; }
  // The family of the font file chosen.
  const std::string& familyName() const;
  // The file and face index chosen.
  const std::string& file() const;
  bool isSyntheticBold() const { return emboldened_; }
  bool isSyntheticItalic() const { return slanted_; }
  // The font's sfnt table with this tag ("name", "OS/2", ...); empty when it has none.
  std::vector<uint8_t> table(std::string_view tag) const;

  Font(FontRequest request, std::shared_ptr<FontFace> face, bool emboldened, bool slanted);
  // The faces that draw characters this one lacks, found when first needed (Font.cpp).
  struct Fallbacks;
  ~Font();

 private:
  struct Glyph;
  const Glyph* glyph(char32_t ch) const;
  const Glyph* glyphById(uint32_t glyph) const;
  const Glyph* load(uint32_t key, unsigned glyphIndex, bool upright) const;
  bool isUpright(char32_t ch) const;
  uint32_t glyphFontIndex(uint32_t key, const Glyph* g) const;

  FontRequest request_;
  std::shared_ptr<FontFace> face_;
  bool emboldened_ = false;
  bool slanted_ = false;
  // Guarded by the face's mutex. By character, or by glyph index with kGlyphKey set.
  mutable std::unordered_map<char32_t, std::unique_ptr<Glyph>> glyphs_;
  mutable std::mutex glyphFontMutex_;
  mutable std::unique_ptr<gfx::GlyphFont> glyphFont_;
  // By character, or by glyph index with kGlyphKey set.
  mutable std::unordered_map<uint32_t, uint32_t> glyphIndices_;
  // Which characters of the Basic Multilingual Plane the face has, read from its character
  // map once: looked up for every character laid out, without a lock.
  std::bitset<0x10000> hasBmp_;
  mutable std::mutex fallbackMutex_;
  mutable std::unique_ptr<Fallbacks> fallbacks_;
};

// The units of the page's work that looking a new family name up costs: a fontconfig match
// takes about 0.4 ms, what this many units of other work take.
constexpr int64_t kLookupUnits = 40;

// The outline of a line of text in one font: a string laid from the left end of its baseline
// at `origin`, y down, characters advanced by their unrounded widths, em height `emSize` in the
// caller's units. For labels (such as a barcode's human-readable line).
gfx::Path textOutline(std::string_view utf8, const FontRequest& request, double emSize,
                      gfx::Point origin);
// The width of that line in the same units.
double textWidth(std::string_view utf8, const FontRequest& request, double emSize);

// UTF-8 to code points; each invalid sequence becomes U+FFFD.
std::u32string toCodePoints(std::string_view utf8);

}  // namespace vy::text
