#pragma once
// Inside the drawing layer only: the cairo objects behind the layer's opaque types, and the
// conversions every source file needs. Code above the layer never includes this file.

#include <cairo.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_set>

#include "Brush.h"
#include "GlyphFont.h"
#include "Image.h"
#include "Matrix.h"
#include "Path.h"
#include "Recording.h"
#include "WorkMeter.h"

namespace vy::gfx {

struct Recording::Impl {
  cairo_surface_t* surface = nullptr;  // bounded recording surface, extents = frame
  ~Impl() { cairo_surface_destroy(surface); }
};

struct Image::Impl {
  cairo_surface_t* surface = nullptr;  // ARGB32, premultiplied
  int width = 0;
  int height = 0;
  int sourceWidth = 0;  // as its header declared: more than `width` when it was reduced
  int sourceHeight = 0;
  size_t keptBytes = 0;  // a JPEG's own bytes kept for a PDF
  // The print run (`PrintRunScope`) it was last drawn for in full: the document of that run holds
  // it already (drawImage).
  mutable std::atomic<uint64_t> drawnInRun = 0;
  ~Impl() { cairo_surface_destroy(surface); }
};

struct TextureBrush::Content {
  cairo_surface_t* surface = nullptr;  // recording of the tile, extents (0, 0, w, h)
  ~Content() { cairo_surface_destroy(surface); }
};

struct GlyphOutlines;  // GlyphFont.cpp

struct GlyphFont::Impl {
  std::shared_ptr<GlyphOutlines> glyphs;  // also held by the face, which cairo may keep longer
  cairo_font_face_t* face = nullptr;      // a user font face
  ~Impl() { cairo_font_face_destroy(face); }
};

// The work a recording surface holds (WorkMeter.h), kept on the surface itself so that it lives
// as long as the surface does, whoever holds it.
struct HeldWork {
  int64_t units = 0;
  bool replayed = false;  // drawn once already: every further replay is charged
  // Pixels per unit of the recording at the nominal raster resolution (Recording::rasterScale).
  double rasterScale = kRasterDpi / 254.0;
  // The pictures drawn into it, held while it lives: a picture's surface that went before the
  // recording would first have its pixels copied for it (cairo's copy on write).
  std::unordered_set<cairo_surface_t*> pictures;

  HeldWork() = default;
  HeldWork(const HeldWork&) = delete;
  HeldWork& operator=(const HeldWork&) = delete;
  ~HeldWork() {
    for (cairo_surface_t* s : pictures) cairo_surface_destroy(s);
  }
  void holdPicture(cairo_surface_t* s) {
    if (pictures.insert(s).second) cairo_surface_reference(s);
  }
};
// The surface's account, made at its first use; null for a surface that is not a recording.
HeldWork* heldWork(cairo_surface_t* surface);

cairo_matrix_t toCairo(const Matrix& m);
Matrix fromCairo(const cairo_matrix_t& m);
// Appends the path to the context's current path, under the context's matrix.
void appendPath(cairo_t* cr, const Path& path);

}  // namespace vy::gfx
