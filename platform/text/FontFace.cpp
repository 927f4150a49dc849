/*
 * Opens one face of a font file twice: through FreeType, with a HarfBuzz font wrapped round it,
 * and again through HarfBuzz alone for shaping. The FreeType pair serves vertical lookups of
 * single characters, and FreeType alone the raw table reads. The library's lock covers opening and
 * closing faces, the face's own lock covers using one. `table` takes the face's lock itself, while
 * `verticalGlyph` relies on its caller holding it.
 */
#include "FontFace.h"

#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>

#include "GfxLog.h"

namespace vy::text {

namespace {
constexpr const char* kLocation = "FontFace";
}

std::mutex& libraryMutex() {
  // Never deleted, so a face destroyed while the process exits can still lock it.
  static std::mutex* m = new std::mutex;
  return *m;
}

FT_Library freeTypeLibrary() {
  // Opened once, kept to the end of the process.
  static FT_Library library = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) gfx::logWarn(kLocation, "FreeType.cannot start.");
    return l;
  }();
  return library;
}

std::shared_ptr<FontFace> FontFace::open(const std::string& file, int index) {
  FT_Library library = freeTypeLibrary();
  if (!library) return nullptr;
  std::shared_ptr<FontFace> f(new FontFace);
  f->file_ = file;
  {
    // The lock must end with this block: the failure return below destroys `f`, whose destructor
    // takes the same mutex and would deadlock.
    std::lock_guard lock(libraryMutex());
    if (FT_New_Face(library, file.c_str(), index, &f->face_) != 0) f->face_ = nullptr;
  }
  if (!f->face_ || !FT_IS_SCALABLE(f->face_) || f->face_->units_per_EM == 0) {
    gfx::logWarn(kLocation, "open.not a scalable font.", file);
    return nullptr;
  }
  f->family_ = f->face_->family_name ? f->face_->family_name : "";
  f->unitsPerEm_ = f->face_->units_per_EM;
  // A face with no extent on either side of the baseline gets a 0.8 to 0.2 split: 1000 units per
  // em give 800 and -200.
  if (f->face_->ascender > 0 || f->face_->descender < 0) {
    f->ascender_ = f->face_->ascender;
    f->descender_ = f->face_->descender;
  } else {
    f->ascender_ = f->unitsPerEm_ * 0.8;
    f->descender_ = -f->unitsPerEm_ * 0.2;
  }
  FT_Select_Charmap(f->face_, FT_ENCODING_UNICODE);
  f->hbFont_ = hb_ft_font_create_referenced(f->face_);
  hb_blob_t* blob = hb_blob_create_from_file(file.c_str());
  hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(index));
  if (hb_face_get_glyph_count(face) > 0) f->shapingFont_ = hb_font_create(face);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  return f;
}

FontFace::~FontFace() {
  // The wrapped font holds its own reference to the FreeType face, so it goes first; the last
  // release then happens under the library's lock.
  if (hbFont_) hb_font_destroy(hbFont_);
  if (shapingFont_) hb_font_destroy(shapingFont_);
  std::lock_guard lock(libraryMutex());
  if (face_) FT_Done_Face(face_);
}

unsigned FontFace::verticalGlyph(char32_t ch) {
  if (auto it = verticalGlyphs_.find(ch); it != verticalGlyphs_.end()) return it->second;
  unsigned glyph = FT_Get_Char_Index(face_, ch);
  if (hbFont_ && glyph != 0) {
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(&ch), 1, 0, 1);
    hb_buffer_set_direction(buffer, HB_DIRECTION_TTB);
    hb_buffer_guess_segment_properties(buffer);
    const hb_feature_t vert{HB_TAG('v', 'e', 'r', 't'), 1, HB_FEATURE_GLOBAL_START,
                            HB_FEATURE_GLOBAL_END};
    hb_shape(hbFont_, buffer, &vert, 1);
    unsigned count = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    // Anything but one real glyph keeps the ordinary one from the character map.
    if (count == 1 && info[0].codepoint != 0) glyph = info[0].codepoint;
    hb_buffer_destroy(buffer);
  }
  verticalGlyphs_.emplace(ch, glyph);
  return glyph;
}

std::vector<uint8_t> FontFace::table(std::string_view tag) const {
  if (tag.size() != 4) return {};
  const FT_ULong t = FT_MAKE_TAG(tag[0], tag[1], tag[2], tag[3]);
  std::lock_guard lock(mutex_);
  FT_ULong length = 0;
  // With no buffer FreeType only reports the table's length; the second call copies the bytes.
  if (FT_Load_Sfnt_Table(face_, t, 0, nullptr, &length) != 0 || length == 0) return {};
  // The table lies inside the font file, whose size bounds it.
  if (length > (64u << 20)) return {};
  std::vector<uint8_t> bytes(length);
  if (FT_Load_Sfnt_Table(face_, t, 0, bytes.data(), &length) != 0) return {};
  bytes.resize(length);
  return bytes;
}

}  // namespace vy::text
