#include "Font.h"
#include "FontSetup.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include "Codepage.h"
#include "FontFace.h"
#include "GfxLog.h"
#include "Graphics.h"
#include "WorkMeter.h"

namespace vy::text {

// Fonts are shared by what draws their glyphs: the face, its synthesis and its orientation.
struct FaceKey {
  std::string file;
  int index = 0;
  bool emboldened = false, slanted = false, vertical = false;
  friend auto operator<=>(const FaceKey&, const FaceKey&) = default;
};

namespace {

constexpr const char* kLocation = "Font";

// Fontconfig's slant for a family without an italic face, as its synthetic rule uses.
constexpr double kSyntheticSlant = 0.2;

// Family names compare as fontconfig compares them: without regard to ASCII case and blanks.
bool sameFamily(std::string_view a, std::string_view b) {
  auto next = [](std::string_view s, size_t& i) -> int {
    while (i < s.size() && s[i] == ' ') ++i;
    if (i == s.size()) return -1;
    const char c = s[i++];
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : static_cast<unsigned char>(c);
  };
  size_t i = 0, j = 0;
  for (;;) {
    const int x = next(a, i), y = next(b, j);
    if (x != y) return false;
    if (x < 0) return true;
  }
}

std::string patternString(FcPattern* pattern, const char* object, int n = 0) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, object, n, &value) != FcResultMatch || !value) return {};
  return reinterpret_cast<const char*>(value);
}

// Upright in vertical text: the wide characters of East Asian scripts, which GDI's "@"
// fonts turn for vertical writing. Narrow characters (Latin, half-width kana) lie on their
// side.
bool isWideCharacter(char32_t c) {
  struct Range {
    char32_t first, last;
  };
  static constexpr Range ranges[] = {
      {0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF},   {0x3400, 0x4DBF},  {0x4E00, 0x9FFF},
      {0xA000, 0xA4CF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},   {0xFE10, 0xFE19},  {0xFE30, 0xFE6F},
      {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x20000, 0x3FFFD}};
  for (const Range& r : ranges)
    if (c >= r.first && c <= r.last) return true;
  return false;
}

std::vector<std::string> patternFamilies(FcPattern* pattern) {
  std::vector<std::string> families;
  for (int i = 0;; ++i) {
    std::string f = patternString(pattern, FC_FAMILY, i);
    if (f.empty()) break;
    families.push_back(std::move(f));
  }
  return families;
}

// The families that fontconfig's substitution gives a pattern that names none.
const std::vector<std::string>& defaultFamilies() {
  static const std::vector<std::string> families = [] {
    prepareFonts();
    FcPattern* pattern = FcPatternCreate();
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    std::vector<std::string> f = patternFamilies(pattern);
    FcPatternDestroy(pattern);
    return f;
  }();
  return families;
}

struct Selection {
  std::string file;
  int index = 0;
  std::string family;
  bool emboldened = false;
  bool slanted = false;
  bool fallback = false;
};

// Fontconfig's choice for a request; false when nothing is installed.
bool matchFont(const FontRequest& request, Selection& out) {
  prepareFonts();
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(request.family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, request.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  bool ok = false;
  if (match) {
    out.file = patternString(match, FC_FILE);
    FcPatternGetInteger(match, FC_INDEX, 0, &out.index);
    out.family = patternString(match, FC_FAMILY);
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    // Fontconfig's own synthesis rules mark the match and raise its weight and slant.
    FcBool embolden = FcFalse;
    FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden);
    FcMatrix* matrix = nullptr;
    FcPatternGetMatrix(match, FC_MATRIX, 0, &matrix);
    out.emboldened = request.bold && (embolden || weight < FC_WEIGHT_DEMIBOLD);
    out.slanted = request.italic && ((matrix && matrix->xy != 0) || slant == FC_SLANT_ROMAN);
    // The request and its aliases stand before the families that fontconfig adds to every
    // pattern; a match outside them is a fallback.
    std::vector<std::string> named = patternFamilies(pattern);
    const std::vector<std::string>& added = defaultFamilies();
    if (named.size() > added.size() &&
        std::equal(added.begin(), added.end(), named.end() - added.size()))
      named.resize(named.size() - added.size());
    out.fallback = true;
    for (int i = 0; out.fallback; ++i) {
      std::string f = patternString(match, FC_FAMILY, i);
      if (f.empty()) break;
      for (const std::string& n : named)
        if (sameFamily(f, n)) out.fallback = false;
    }
    ok = !out.file.empty();
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return ok;
}

std::string requestKey(const FontRequest& r) {
  return r.family + '\0' + char('0' + r.bold) + char('0' + r.italic) + char('0' + r.vertical);
}

struct Registry {
  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<const Font>> fonts;
  std::map<FaceKey, std::shared_ptr<const Font>> byFace;
  std::map<std::pair<std::string, int>, std::shared_ptr<FontFace>> faces;
  std::set<std::string> loggedFallbacks;
};

Registry& registry() {
  static Registry* r = new Registry;  // lives to the end of the process
  return *r;
}

// The font of a face, shared by every request that resolves to it. Called with the registry's
// mutex held.
std::shared_ptr<const Font> fontOfFace(Registry& r, const FaceKey& key,
                                       const FontRequest& request) {
  if (auto it = r.byFace.find(key); it != r.byFace.end()) return it->second;
  std::shared_ptr<FontFace>& face = r.faces[{key.file, key.index}];
  if (!face) face = FontFace::open(key.file, key.index);
  if (!face) {
    gfx::logWarn(kLocation, "select.cannot open.", key.file);
    r.faces.erase({key.file, key.index});
    return nullptr;
  }
  auto font = std::make_shared<const Font>(request, face, key.emboldened, key.slanted);
  r.byFace.emplace(key, font);
  return font;
}

// Outline decomposition into a path in font units, quadratic pieces raised to cubics.
struct Decomposer {
  gfx::Path* path;
  gfx::Point current;
  bool open = false;

  // Points come in 1/64 font units, so implied on-curve points keep their halves.
  static gfx::Point pt(const FT_Vector* v) { return {v->x / 64.0, v->y / 64.0}; }
  static int moveTo(const FT_Vector* to, void* user) {
    auto* d = static_cast<Decomposer*>(user);
    if (d->open) d->path->closeFigure();
    d->path->startFigure();
    d->current = pt(to);
    d->open = true;
    return 0;
  }
  static int lineTo(const FT_Vector* to, void* user) {
    auto* d = static_cast<Decomposer*>(user);
    const gfx::Point p = pt(to);
    d->path->addLine(d->current, p);
    d->current = p;
    return 0;
  }
  static int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* d = static_cast<Decomposer*>(user);
    const gfx::Point p0 = d->current, q = pt(control), p3 = pt(to);
    const gfx::Point c1{p0.x + 2.0 / 3.0 * (q.x - p0.x), p0.y + 2.0 / 3.0 * (q.y - p0.y)};
    const gfx::Point c2{p3.x + 2.0 / 3.0 * (q.x - p3.x), p3.y + 2.0 / 3.0 * (q.y - p3.y)};
    d->path->addBezier(p0, c1, c2, p3);
    d->current = p3;
    return 0;
  }
  static int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* d = static_cast<Decomposer*>(user);
    const gfx::Point p3 = pt(to);
    d->path->addBezier(d->current, pt(c1), pt(c2), p3);
    d->current = p3;
    return 0;
  }
};

}  // namespace

struct Font::Fallbacks {
  struct Candidate {
    FaceKey key;
    std::string family;
    FcCharSet* charset = nullptr;  // owned
  };
  std::vector<Candidate> candidates;
  std::unordered_map<char32_t, const Font*> chosen;
  ~Fallbacks() {
    for (Candidate& c : candidates)
      if (c.charset) FcCharSetDestroy(c.charset);
  }
};

namespace {

// Fontconfig's ordered list of faces for a family at a weight and style, each with the
// characters it has.
void sortFaces(const std::string& family, bool bold, bool italic,
               std::vector<Font::Fallbacks::Candidate>& out) {
  prepareFonts();
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcFontSet* set = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
  if (set) {
    for (int i = 0; i < set->nfont; ++i) {
      FcPattern* p = set->fonts[i];
      FcBool outline = FcFalse;
      if (FcPatternGetBool(p, FC_OUTLINE, 0, &outline) == FcResultMatch && !outline) continue;
      Font::Fallbacks::Candidate c;
      c.key.file = patternString(p, FC_FILE);
      if (c.key.file.empty()) continue;
      FcPatternGetInteger(p, FC_INDEX, 0, &c.key.index);
      c.family = patternString(p, FC_FAMILY);
      int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
      FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(p, FC_SLANT, 0, &slant);
      c.key.emboldened = bold && weight < FC_WEIGHT_DEMIBOLD;
      c.key.slanted = italic && slant == FC_SLANT_ROMAN;
      FcCharSet* charset = nullptr;
      if (FcPatternGetCharSet(p, FC_CHARSET, 0, &charset) == FcResultMatch && charset)
        c.charset = FcCharSetCopy(charset);
      out.push_back(std::move(c));
    }
    FcFontSetDestroy(set);
  }
  FcPatternDestroy(pattern);
}

}  // namespace

int emPixelsForPoints(int points) {
  // MulDiv(points, 96, 72): rounded half away from zero.
  const long long n = static_cast<long long>(points) * 96;
  return static_cast<int>(n >= 0 ? (n + 36) / 72 : (n - 36) / 72);
}

struct Font::Glyph {
  gfx::Path outline{gfx::FillMode::Winding};  // font units, y up, synthesis applied
  double advance = 0;                         // font units
  bool measured = false;
  unsigned index = 0;  // in the face; 0: the face lacks the character
};

Font::Font(FontRequest request, std::shared_ptr<FontFace> face, bool emboldened, bool slanted)
    : request_(std::move(request)),
      face_(std::move(face)),
      emboldened_(emboldened),
      slanted_(slanted) {
  std::lock_guard lock(face_->mutex());
  FT_UInt index = 0;
  for (FT_ULong c = FT_Get_First_Char(face_->ftFace(), &index); index != 0;
       c = FT_Get_Next_Char(face_->ftFace(), c, &index))
    if (c < hasBmp_.size()) hasBmp_.set(c);
}

std::shared_ptr<const Font> Font::select(const FontRequest& request) {
  Registry& r = registry();
  const std::string key = requestKey(request);
  std::lock_guard lock(r.mutex);
  if (auto it = r.fonts.find(key); it != r.fonts.end()) return it->second;
  // A name not looked up before costs its fontconfig match; refused, nothing is drawn in it (the
  // page is cut with the budget's warning).
  if (!gfx::chargeWork("font", kLookupUnits)) return nullptr;

  Selection selection;
  if (!matchFont(request, selection)) {
    gfx::logWarn(kLocation, "select.no font installed.", request.family);
    return nullptr;
  }
  if (selection.fallback && r.loggedFallbacks.insert(request.family).second)
    gfx::logWarn(kLocation, "select.family not installed, using " + selection.family + ".",
                 request.family);
  std::shared_ptr<const Font> font = fontOfFace(
      r,
      {selection.file, selection.index, selection.emboldened, selection.slanted, request.vertical},
      request);
  if (font) r.fonts.emplace(key, font);
  return font;
}

const std::string& Font::familyName() const { return face_->family(); }
const std::string& Font::file() const { return face_->file(); }

std::vector<uint8_t> Font::table(std::string_view tag) const { return face_->table(tag); }

bool Font::isUpright(char32_t ch) const { return request_.vertical && isWideCharacter(ch); }

Font::~Font() = default;

namespace {
// Glyph cache keys: a character, or a glyph index with this bit set.
constexpr uint32_t kGlyphKey = 0x80000000u;
}  // namespace

const Font::Glyph* Font::glyph(char32_t ch) const {
  std::lock_guard lock(face_->mutex());
  if (auto it = glyphs_.find(ch); it != glyphs_.end()) return it->second.get();
  const bool upright = isUpright(ch);
  const unsigned index =
      upright ? face_->verticalGlyph(ch) : FT_Get_Char_Index(face_->ftFace(), ch);
  return load(ch, index, upright);
}

const Font::Glyph* Font::glyphById(uint32_t glyphIndex) const {
  std::lock_guard lock(face_->mutex());
  const uint32_t key = glyphIndex | kGlyphKey;
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second.get();
  return load(key, glyphIndex, false);
}

// Called with the face's mutex held.
const Font::Glyph* Font::load(uint32_t key, unsigned glyphIndex, bool upright) const {
  std::unique_ptr<Glyph>& slot = glyphs_[key];
  slot = std::make_unique<Glyph>();
  Glyph* g = slot.get();
  g->index = glyphIndex;
  FT_Face face = face_->ftFace();
  int flags = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
  if (upright) flags |= FT_LOAD_VERTICAL_LAYOUT;
  if (FT_Load_Glyph(face, glyphIndex, flags) != 0) {
    gfx::logWarn(kLocation, "glyph.cannot load.", std::to_string(key));
    return g;
  }
  FT_GlyphSlot loaded = face->glyph;
  g->measured = true;
  g->advance = double(upright ? loaded->metrics.vertAdvance : loaded->metrics.horiAdvance);
  if (loaded->format != FT_GLYPH_FORMAT_OUTLINE || glyphIndex == 0) return g;

  FT_Outline& outline = loaded->outline;
  for (int i = 0; i < outline.n_points; ++i) {
    outline.points[i].x *= 64;
    outline.points[i].y *= 64;
  }
  if (emboldened_) {
    const FT_Pos strength = face->units_per_EM / 24;
    FT_Outline_EmboldenXY(&outline, strength * 64, strength * 64);
    g->advance += double(strength);
  }
  if (slanted_) {
    FT_Matrix shear{0x10000, FT_Fixed(kSyntheticSlant * 0x10000), 0, 0x10000};
    FT_Outline_Transform(&outline, &shear);
  }
  FT_Outline_Funcs funcs{};
  funcs.move_to = &Decomposer::moveTo;
  funcs.line_to = &Decomposer::lineTo;
  funcs.conic_to = &Decomposer::conicTo;
  funcs.cubic_to = &Decomposer::cubicTo;
  Decomposer d{&g->outline, {}, false};
  if (FT_Outline_Decompose(&outline, &funcs, &d) != 0) {
    gfx::logWarn(kLocation, "glyph.bad outline.", std::to_string(key));
    g->outline.reset();
    return g;
  }
  if (d.open) g->outline.closeFigure();
  if (upright) {
    // A quarter turn anticlockwise inside the same em box: the descent becomes the left
    // side, the ascent the right.
    const double ascent = face_->ascender(), descent = -face_->descender();
    g->outline.transform(gfx::Matrix(0, 1, -1, 0, ascent, -descent));
  }
  return g;
}

double Font::advanceEm(char32_t ch) const {
  const Glyph* g = glyph(ch);
  return g->advance / face_->unitsPerEm();
}

bool Font::hasCharacter(char32_t ch) const {
  return ch < hasBmp_.size() ? hasBmp_[ch] : glyph(ch)->index != 0;
}

const Font* Font::fontFor(char32_t ch) const {
  if (request_.vertical || ch < 0x20 || (ch >= 0x7F && ch <= 0x9F) || hasCharacter(ch)) return this;
  std::lock_guard lock(fallbackMutex_);
  if (!fallbacks_) {
    // The list is the same for every name of this face: one sort per face, paid as a lookup;
    // refused, the character is left out (the page is cut) and the list is sorted next time.
    if (!gfx::chargeWork("font", kLookupUnits)) return nullptr;
    fallbacks_ = std::make_unique<Fallbacks>();
    sortFaces(familyName(), request_.bold, request_.italic, fallbacks_->candidates);
  }
  if (auto it = fallbacks_->chosen.find(ch); it != fallbacks_->chosen.end()) return it->second;
  const Font* found = nullptr;
  for (const Fallbacks::Candidate& c : fallbacks_->candidates) {
    if (!c.charset || !FcCharSetHasChar(c.charset, ch)) continue;
    Registry& r = registry();
    std::shared_ptr<const Font> font;
    {
      std::lock_guard registryLock(r.mutex);
      // A face not open yet is read from its file and its characters listed: paid as a lookup
      // before it is opened; refused, the character is left out this time (the page is cut).
      if (!r.byFace.contains(c.key) && !gfx::chargeWork("font", kLookupUnits)) return nullptr;
      font = fontOfFace(r, c.key, {c.family, request_.bold, request_.italic, false});
    }
    if (font && font->hasCharacter(ch)) {
      found = font.get();
      break;
    }
  }
  fallbacks_->chosen.emplace(ch, found);
  return found;
}

int Font::advance(char32_t ch, int emPixels) const {
  const Glyph* g = glyph(ch);
  if (!g->measured) {
    gfx::logWarn(kLocation, "advance.not measured.", std::to_string(uint32_t(ch)));
    return 0;
  }
  return static_cast<int>(std::lround(g->advance * emPixels / face_->unitsPerEm()));
}

namespace {

bool appendScaled(const gfx::Path& outline, double unitsPerEm, double emPixels,
                  const GlyphMatrix& m, gfx::Point origin, gfx::Path& path) {
  if (!std::isfinite(emPixels) || !gfx::isFinite(origin)) return false;
  if (outline.isEmpty()) return false;
  const double s = emPixels / unitsPerEm;
  return gfx::appendGlyphOutline(
      outline, gfx::Matrix(s * m.m11, -s * m.m12, s * m.m21, -s * m.m22, origin.x, origin.y), path);
}

}  // namespace

bool Font::appendOutline(char32_t ch, double emPixels, const GlyphMatrix& m, gfx::Point origin,
                         gfx::Path& path) const {
  if (!std::isfinite(emPixels) || !gfx::isFinite(origin)) return false;
  return appendScaled(glyph(ch)->outline, face_->unitsPerEm(), emPixels, m, origin, path);
}

bool Font::appendGlyphOutline(uint32_t glyphIndex, double emPixels, const GlyphMatrix& m,
                              gfx::Point origin, gfx::Path& path) const {
  if (!std::isfinite(emPixels) || !gfx::isFinite(origin) || glyphIndex == 0) return false;
  return appendScaled(glyphById(glyphIndex)->outline, face_->unitsPerEm(), emPixels, m, origin,
                      path);
}

uint32_t Font::glyphFontIndex(uint32_t key, const Glyph* g) const {
  // Called with the glyph font's mutex held; `g` came from the face's cache.
  if (auto it = glyphIndices_.find(key); it != glyphIndices_.end()) return it->second;
  uint32_t& index = glyphIndices_[key];
  if (g->outline.isEmpty()) return index = 0;
  // In ems, y down.
  const double s = 1.0 / face_->unitsPerEm();
  gfx::Path outline = g->outline;
  if (!outline.transform(gfx::Matrix(s, 0, 0, -s, 0, 0))) return index = 0;
  return index = glyphFont_->addGlyph(std::move(outline), g->advance * s);
}

namespace {

bool sameMatrix(const GlyphMatrix& a, const GlyphMatrix& b) {
  return a.m11 == b.m11 && a.m12 == b.m12 && a.m21 == b.m21 && a.m22 == b.m22;
}

}  // namespace

void Font::fillRun(gfx::Graphics& graphics, double emPixels, std::span<const PlacedChar> chars,
                   gfx::Color color) const {
  if (!std::isfinite(emPixels) || emPixels == 0) return;
  std::vector<gfx::GlyphPosition> run;
  std::string text;
  // Glyphs of one font that share a glyph matrix go out together, in one size of its glyph font.
  for (size_t i = 0; i < chars.size();) {
    const GlyphMatrix m = chars[i].matrix;
    const Font& font = chars[i].font ? *chars[i].font : *this;
    run.clear();
    text.clear();
    std::u32string_view carried;
    size_t j = i;
    {
      std::lock_guard lock(font.glyphFontMutex_);
      if (!font.glyphFont_) font.glyphFont_ = std::make_unique<gfx::GlyphFont>();
      for (; j < chars.size() && sameMatrix(chars[j].matrix, m) &&
             (chars[j].font ? chars[j].font : this) == &font;
           ++j) {
        const PlacedChar& c = chars[j];
        const uint32_t index =
            c.glyph ? font.glyphFontIndex(c.glyph | kGlyphKey, font.glyphById(c.glyph))
                    : font.glyphFontIndex(c.ch, font.glyph(c.ch));
        // A cluster's characters go with its first glyph that has an outline.
        std::u32string_view characters = c.text;
        if (c.glyph && characters.empty()) std::swap(characters, carried);
        else carried = {};
        if (index == 0) {
          if (c.glyph) carried = characters;
          continue;
        }
        const size_t before = text.size();
        if (!c.glyph) appendUtf8(text, c.ch);
        for (char32_t t : characters) appendUtf8(text, t);
        run.push_back({index, c.origin, uint32_t(text.size() - before)});
      }
    }
    i = j;
    if (run.empty()) continue;
    const gfx::Matrix em(emPixels * m.m11, -emPixels * m.m12, -emPixels * m.m21, emPixels * m.m22,
                         0, 0);
    graphics.fillGlyphs(*font.glyphFont_, em, run, text, color);
  }
}

std::u32string toCodePoints(std::string_view s) { return utf8ToCodePoints(s); }

gfx::Path textOutline(std::string_view utf8, const FontRequest& request, double emSize,
                      gfx::Point origin) {
  gfx::Path path(gfx::FillMode::Winding);
  std::shared_ptr<const Font> font = Font::select(request);
  if (!font || !(emSize > 0) || !std::isfinite(emSize)) return path;
  double x = origin.x;
  for (char32_t c : toCodePoints(utf8)) {
    font->appendOutline(c, emSize, {}, {x, origin.y}, path);
    x += font->advanceEm(c) * emSize;
  }
  return path;
}

double textWidth(std::string_view utf8, const FontRequest& request, double emSize) {
  std::shared_ptr<const Font> font = Font::select(request);
  if (!font || !(emSize > 0) || !std::isfinite(emSize)) return 0;
  double width = 0;
  for (char32_t c : toCodePoints(utf8)) width += font->advanceEm(c) * emSize;
  return width;
}

}  // namespace vy::text
