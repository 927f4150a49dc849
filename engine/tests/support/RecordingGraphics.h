#pragma once
// A graphics that writes down every fill, stroke and clip call (with the brush, pen, path and
// transform of the moment) and passes it on, so that the same drawing can be checked call by
// call and as pixels.

#include <functional>
#include <string>
#include <vector>

#include "Graphics.h"

namespace vy::test {

struct GfxCall {
  enum Kind { Fill, Stroke, Clip, ResetClip, Save, Restore, DrawImage, DrawRecording, Glyphs };
  Kind kind = Fill;
  gfx::Matrix transform;
  // The path of a fill, stroke or clip.
  gfx::FillMode fillMode = gfx::FillMode::Alternate;
  gfx::Rect bounds;
  int figures = 0;
  std::vector<gfx::Point> points;
  bool hasCurves = false;
  // Fill.
  gfx::BrushKind brushKind = gfx::BrushKind::Solid;
  gfx::Color color{0};  // the solid brush's or the pen's colour
  // Stroke.
  double width = 0;
  double miterLimit = 0;
  gfx::LineJoin join = gfx::LineJoin::Miter;
  gfx::LineCap startCap = gfx::LineCap::Flat, endCap = gfx::LineCap::Flat;
  gfx::DashCap dashCap = gfx::DashCap::Flat;
  std::vector<double> dashes;
  // Image or recording: the destination rectangle; the recording's frame or the image's size.
  gfx::Rect dest;
  gfx::Rect source;
  bool hasColorMatrix = false;
  // Glyphs: the em matrix, the glyphs (in `points`, their origins) and their text.
  gfx::Matrix em;
  std::vector<uint32_t> glyphIndices;
  std::string text;
};

class RecordingGraphics : public gfx::Graphics {
 public:
  using gfx::Graphics::Graphics;

  std::vector<GfxCall> calls;
  // Called after each recorded call.
  std::function<void(const GfxCall&)> onCall;

  std::vector<GfxCall> only(GfxCall::Kind kind) const {
    std::vector<GfxCall> out;
    for (const GfxCall& c : calls)
      if (c.kind == kind) out.push_back(c);
    return out;
  }

  void fillPath(const gfx::Brush& brush, const gfx::Path& path) override {
    GfxCall c = withPath(GfxCall::Fill, path);
    c.brushKind = brush.kind();
    if (brush.kind() == gfx::BrushKind::Solid)
      c.color = static_cast<const gfx::SolidBrush&>(brush).color();
    record(c);
    gfx::Graphics::fillPath(brush, path);
  }
  void drawPath(const gfx::Pen& pen, const gfx::Path& path) override {
    GfxCall c = withPath(GfxCall::Stroke, path);
    c.color = pen.color();
    c.width = pen.width();
    c.miterLimit = pen.miterLimit();
    c.join = pen.lineJoin();
    c.startCap = pen.startCap();
    c.endCap = pen.endCap();
    c.dashCap = pen.dashCap();
    c.dashes = pen.dashPattern();
    record(c);
    gfx::Graphics::drawPath(pen, path);
  }
  using gfx::Graphics::intersectClip;
  void intersectClip(const gfx::Path& path) override {
    record(withPath(GfxCall::Clip, path));
    gfx::Graphics::intersectClip(path);
  }
  void resetClip() override {
    record(bare(GfxCall::ResetClip));
    gfx::Graphics::resetClip();
  }
  void drawImage(const gfx::Image& image, const gfx::Rect& dest,
                 const gfx::ColorMatrix* colorMatrix = nullptr) override {
    GfxCall c = bare(GfxCall::DrawImage);
    c.dest = dest;
    c.source = {0, 0, double(image.width()), double(image.height())};
    c.hasColorMatrix = colorMatrix != nullptr;
    record(c);
    gfx::Graphics::drawImage(image, dest, colorMatrix);
  }
  void fillGlyphs(const gfx::GlyphFont& font, const gfx::Matrix& em,
                  std::span<const gfx::GlyphPosition> glyphs, std::string_view text,
                  gfx::Color color) override {
    GfxCall c = bare(GfxCall::Glyphs);
    c.em = em;
    c.color = color;
    for (const gfx::GlyphPosition& g : glyphs) {
      c.glyphIndices.push_back(g.index);
      c.points.push_back(g.origin);
    }
    c.text = text;
    record(c);
    gfx::Graphics::fillGlyphs(font, em, glyphs, text, color);
  }
  void drawRecording(const gfx::Recording& recording, const gfx::Rect& dest) override {
    GfxCall c = bare(GfxCall::DrawRecording);
    c.dest = dest;
    c.source = recording.frame();
    record(c);
    gfx::Graphics::drawRecording(recording, dest);
  }
  StateToken save() override {
    record(bare(GfxCall::Save));
    return gfx::Graphics::save();
  }
  void restore(StateToken token) override {
    record(bare(GfxCall::Restore));
    gfx::Graphics::restore(token);
  }

 private:
  GfxCall bare(GfxCall::Kind kind) const {
    GfxCall c;
    c.kind = kind;
    c.transform = transform();
    return c;
  }
  GfxCall withPath(GfxCall::Kind kind, const gfx::Path& path) const {
    GfxCall c = bare(kind);
    c.fillMode = path.fillMode();
    c.bounds = path.bounds();
    c.figures = path.figureCount();
    c.points = path.points();
    for (uint8_t t : path.types())
      if ((t & gfx::Path::TypeMask) == gfx::Path::Bezier) c.hasCurves = true;
    return c;
  }
  void record(const GfxCall& c) {
    calls.push_back(c);
    if (onCall) onCall(c);
  }
};

}  // namespace vy::test
