/*
 * Keeps glyph outlines in a store shared by the font and its cairo face, and draws them when cairo
 * calls back for a glyph. Glyphs are only ever appended, under the store's mutex, so an index
 * stays valid and a glyph once added does not change. The text can also be had as plain paths, by
 * copying an outline and mapping it into place.
 */
#include "GlyphFont.h"

#include <cmath>
#include <deque>
#include <mutex>

#include "CairoBackend.h"
#include "GfxLog.h"
#include "WorkMeter.h"

namespace vy::gfx {

// The outlines, shared by the font and its cairo face (which cairo may keep past the font).
struct GlyphOutlines {
  struct Glyph {
    Path outline;
    double advance = 0;
  };
  std::mutex mutex;
  std::deque<Glyph> glyphs;  // a deque: a glyph stays where it is while others are added
};

namespace {

using Glyphs = GlyphOutlines;

// Cairo identifies user data by the key's address; its content is not used.
const cairo_user_data_key_t kGlyphsKey{};

// The lock covers only the lookup. The glyph is then read without it, because appending to a deque
// moves no element and nothing alters or removes a stored glyph.
cairo_status_t renderGlyph(cairo_scaled_font_t* scaled, unsigned long index, cairo_t* cr,
                           cairo_text_extents_t* extents) {
  auto* glyphs = static_cast<std::shared_ptr<Glyphs>*>(
      cairo_font_face_get_user_data(cairo_scaled_font_get_font_face(scaled), &kGlyphsKey));
  if (!glyphs) return CAIRO_STATUS_USER_FONT_ERROR;
  const Glyphs::Glyph* glyph = nullptr;
  {
    std::lock_guard lock((*glyphs)->mutex);
    if (index < (*glyphs)->glyphs.size()) glyph = &(*glyphs)->glyphs[index];
  }
  if (!glyph) return CAIRO_STATUS_SUCCESS;  // an index never given out draws nothing
  extents->x_advance = glyph->advance;
  appendPath(cr, glyph->outline);
  cairo_set_fill_rule(cr, glyph->outline.fillMode() == FillMode::Winding
                              ? CAIRO_FILL_RULE_WINDING
                              : CAIRO_FILL_RULE_EVEN_ODD);
  cairo_fill(cr);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

GlyphFont::GlyphFont() : impl_(std::make_unique<Impl>()) {
  impl_->glyphs = std::make_shared<GlyphOutlines>();
  impl_->face = cairo_user_font_face_create();
  cairo_user_font_face_set_render_glyph_func(impl_->face, renderGlyph);
  // The face gets a shared_ptr of its own on the heap, so the outlines outlive the font if cairo
  // keeps the face. Cairo runs the deleter when the face goes; if attaching fails it never took
  // the pointer, which is then deleted here.
  auto* shared = new std::shared_ptr<Glyphs>(impl_->glyphs);
  if (cairo_font_face_set_user_data(impl_->face, &kGlyphsKey, shared, [](void* p) {
        delete static_cast<std::shared_ptr<Glyphs>*>(p);
      }) != CAIRO_STATUS_SUCCESS) {
    delete shared;
    logWarn("GlyphFont", "cannot attach the outlines to the font face");
  }
  // Index 0 is the empty glyph that fonts keep first.
  impl_->glyphs->glyphs.emplace_back();
}

GlyphFont::~GlyphFont() = default;

// The empty glyph already holds index 0, so the first call makes the size 2 and returns 1. An
// advance that is not finite is stored as 0.
uint32_t GlyphFont::addGlyph(Path outline, double advance) {
  std::lock_guard lock(impl_->glyphs->mutex);
  impl_->glyphs->glyphs.push_back({std::move(outline), std::isfinite(advance) ? advance : 0});
  return static_cast<uint32_t>(impl_->glyphs->glyphs.size() - 1);
}

bool GlyphFont::appendOutline(uint32_t index, const Matrix& place, Path& path) const {
  Path placed;
  {
    std::lock_guard lock(impl_->glyphs->mutex);
    if (index >= impl_->glyphs->glyphs.size()) return false;
    // Copied under the lock so that the mapping, which alters the path, runs outside it and leaves
    // the stored outline in ems.
    placed = impl_->glyphs->glyphs[index].outline;
  }
  if (placed.isEmpty() || !placed.transform(place)) return false;
  path.addPath(placed, false);
  return true;
}

bool appendGlyphOutline(const Path& outline, const Matrix& place, Path& path) {
  if (outline.isEmpty()) return false;
  // Charged before the copy, so a refused outline costs no memory; the charge stands even if the
  // mapping below then fails.
  if (!chargeWork("glyph", 1 + segmentUnits(outline.segmentCount()))) return false;
  Path placed = outline;
  if (!placed.transform(place)) return false;
  path.addPath(placed, false);
  return true;
}

namespace {
// A count rather than a flag, so that leaving an inner scope does not end the outer one; each
// thread has its own.
thread_local int glyphTextScopes = 0;
}  // namespace

GlyphTextScope::GlyphTextScope() { ++glyphTextScopes; }
GlyphTextScope::~GlyphTextScope() { --glyphTextScopes; }
bool GlyphTextScope::active() { return glyphTextScopes > 0; }

// Includes the empty glyph, so a new font reports 1.
uint32_t GlyphFont::glyphCount() const {
  std::lock_guard lock(impl_->glyphs->mutex);
  return static_cast<uint32_t>(impl_->glyphs->glyphs.size());
}

}  // namespace vy::gfx
