#pragma once
// One open font file face of the text layer, shared by every font selected on it: the
// FreeType face, its metrics and its vertical forms. FreeType faces are not thread-safe: hold
// `mutex()` around every call that touches `ftFace()`.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

namespace vy::text {

class FontFace {
 public:
  // Null (logged) when the file cannot be opened as a scalable font.
  static std::shared_ptr<FontFace> open(const std::string& file, int index);
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  std::mutex& mutex() const { return mutex_; }
  FT_Face ftFace() const { return face_; }
  const std::string& file() const { return file_; }
  const std::string& family() const { return family_; }
  double unitsPerEm() const { return unitsPerEm_; }
  double ascender() const { return ascender_; }    // font units, up
  double descender() const { return descender_; }  // font units, negative below the baseline
  // The glyph of a character's vertical form (OpenType 'vert'), else its ordinary glyph.
  // Call with `mutex()` held.
  unsigned verticalGlyph(char32_t ch);
  // The face for HarfBuzz's shaping, at a scale of one unit per font unit (its own, read from
  // the file: no FreeType call, so it needs no mutex). Null when HarfBuzz cannot read it.
  hb_font_t* shapingFont() const { return shapingFont_; }
  // An sfnt table's bytes; empty when the face has none.
  std::vector<uint8_t> table(std::string_view tag) const;

 private:
  FontFace() = default;

  mutable std::mutex mutex_;
  FT_Face face_ = nullptr;
  hb_font_t* hbFont_ = nullptr;
  hb_font_t* shapingFont_ = nullptr;
  std::string file_;
  std::string family_;
  double unitsPerEm_ = 1000;
  double ascender_ = 800;
  double descender_ = -200;
  std::unordered_map<char32_t, unsigned> verticalGlyphs_;
};

// The process's FreeType library; `libraryMutex` guards opening and closing faces.
FT_Library freeTypeLibrary();
std::mutex& libraryMutex();

}  // namespace vy::text
