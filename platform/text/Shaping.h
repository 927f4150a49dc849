#pragma once
// Text in every script: the characters of a run as the glyphs that draw them, and the order of
// a line's characters on the page.
//
// - Each character is drawn by the font that has it (`Font::fontFor`); a combining mark, a
//   variation selector or a joiner goes with the character before it. A character no installed
//   face has is left out (listed in `Shaping::missing`).
// - Characters of scripts that need no shaping (Latin, Greek, Cyrillic, Chinese, Japanese,
//   Korean, punctuation) are drawn one glyph each with the font's own advance, as before
//   shaping existed; the rest (Arabic, Hebrew, the scripts of India and South-East Asia, and
//   any run that holds a mark, a selector or a joiner) are shaped with HarfBuzz by script and
//   direction: letters joined, marks placed, clusters formed, a variation selector taken into
//   its base's glyph. Runs of the plain scripts shaped that way have kerning and ligatures off,
//   so their advances stay those of their glyphs.
// - Bidirectional text is ordered by the Unicode algorithm (FriBidi): `bidiLevels` over a
//   paragraph, `visualOrder` over a line of it.
//
// Usage:
//   text::Shaping s = text::shapeText(*font, U"שלום 123", text::Direction::Auto);
//   // s.chars[i]: how character i is drawn; s.glyphs: the shaped glyphs.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vy::text {

class Font;

enum class Direction { Auto, LeftToRight, RightToLeft };

// True when the text holds a right-to-left character or an explicit direction control: only
// then can its levels be other than even.
bool hasRightToLeft(std::u32string_view text);
// The embedding level of each character of a paragraph (odd: right to left). `Auto` takes the
// direction of the first strong character (left to right when there is none).
std::vector<uint8_t> bidiLevels(std::u32string_view text, Direction direction);
// True when the paragraph runs right to left: `RightToLeft`, or `Auto` with a right-to-left
// first strong character.
bool isRightToLeftParagraph(std::u32string_view text, Direction direction);
// The indices of a line's characters in the order they stand from left to right (rule L2).
std::vector<size_t> visualOrder(std::span<const uint8_t> levels);

// A shaped glyph: a glyph of `font` by its index in the face, offset from its cluster's pen
// position by (x, y) ems, y down.
struct ShapedGlyph {
  const Font* font = nullptr;
  uint32_t glyph = 0;
  double x = 0, y = 0;
};

// How one character of a run is drawn.
struct ShapedChar {
  // The font whose glyph of the character is drawn (not shaped); null with neither `shaped` nor
  // `missing`: the run's font.
  const Font* font = nullptr;
  // The first character of a shaped cluster: its glyphs are `glyphs[glyphBegin, glyphEnd)` and
  // the cluster advances `advanceEm`.
  bool shaped = false;
  // Inside a cluster an earlier character starts: no glyph and no advance of its own.
  bool joined = false;
  // No installed face has the character: left out, no advance.
  bool missing = false;
  double advanceEm = 0;
  uint32_t glyphBegin = 0, glyphEnd = 0;
};

struct Shaping {
  std::vector<ShapedChar> chars;  // one for each character of the run
  std::vector<ShapedGlyph> glyphs;
  std::u32string missing;  // the characters left out, each once
};

// Shapes a run of text in `font` (its fallbacks for characters it lacks). `direction` is the
// paragraph's, for the levels of right-to-left runs.
Shaping shapeText(const Font& font, std::u32string_view text, Direction direction);

// The characters from `c` to the end of its cluster in `chars` (the joined ones after it).
size_t clusterEnd(std::span<const ShapedChar> chars, size_t c);

}  // namespace vy::text
