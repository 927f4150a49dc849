#pragma once
// A drawing surface shaped like a GDI+ graphics object, on a cairo context.
//
// Usage (a page of tenths of a millimetre holding one block drawn in its own recording):
//   Recording block({0, 0, 529.17f, 264.58f});   // the block's frame, in its own units
//   {
//     Graphics g(block);
//     g.setAntialias(true);                      // off by default, as in GDI+
//     Matrix m; m.translate(100, 100); m.rotate(30);
//     g.setTransform(m);                         // replaces the world transform
//     Path p; p.addEllipse({0, 0, 200, 100});
//     g.fillPath(SolidBrush(Color{0xFFFF0000}), p);
//     g.drawPath(Pen(Color{0xFF000000}, 5), p);
//   }
//   Recording page({0, 0, 2100, 2970});          // A4
//   { Graphics g(page); g.drawRecording(block, {0, 0, 1000, 500}); }
//   const Recording* pages[] = {&page};
//   writePdf(pages, "out.pdf");                  // Output.h; rasterize() for the preview
// A print document owned by another layer gets `Graphics g(cairoContext)` and draws each page
// recording into the rectangle the print position asks for. Refusals are logged through the
// sink of GfxLog.h.
//
// State: the world transform, the clip, antialiasing and the interpolation mode. `save`
// returns a token; `restore` with it brings that state back and drops every later one. Each
// saved state is one of cairo's own, so that a clip is added once and restored, never copied.
// Clips are interpreted under the transform in force when they are set and stay put when the
// transform changes afterwards, as in GDI+. `resetClip` returns to no clip of our own (the
// clip a borrowed context had at construction stays).
//
// Degenerate input never reaches cairo (whose errors are permanent for the context): a
// non-finite transform is refused (logged, the previous one stays); a finite but singular one
// (a scale by 0) is kept and everything drawn under it is nothing, and a clip set under it is
// empty; empty paths, zero-size rectangles, invalid recordings or images, and placements whose
// mapping cannot be inverted draw nothing.
//
// Each drawing step is charged to the thread's work meter first and skipped when it refuses
// (WorkMeter.h); a glyph run is cut at the glyph refused.
//
// The operations are virtual so that a test double can derive from Graphics (made on a real
// Recording), record each call with its brush, pen, path and transform, and pass it on.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <span>
#include <string_view>

#include "Brush.h"
#include "Geometry.h"
#include "GlyphFont.h"
#include "Image.h"
#include "Matrix.h"
#include "Path.h"
#include "Pen.h"
#include "Recording.h"

typedef struct _cairo cairo_t;

namespace vy::gfx {

struct HeldWork;

enum class InterpolationMode { Smooth, NearestNeighbor };

class Graphics {
 public:
  // Draws into the recording, in its units.
  explicit Graphics(Recording& target);
  // Draws on a context that another layer owns (the spooler's print document). The context's
  // matrix and clip at this moment are the base of everything drawn; they are restored when
  // the graphics goes away.
  explicit Graphics(cairo_t* context);
  virtual ~Graphics();
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;

  // False when made on an invalid recording or a null context: every call then does nothing.
  bool isValid() const { return cr_ != nullptr; }
  // For other platform layers only.
  cairo_t* cairoContext() const { return cr_; }
  // The target recording's pixels per unit (Recording::rasterScale); 0 on a borrowed context.
  double rasterScale() const;

  const Matrix& transform() const { return state_.transform; }
  virtual bool setTransform(const Matrix& matrix);
  virtual bool multiplyTransform(const Matrix& matrix, MatrixOrder order = MatrixOrder::Prepend);
  virtual void resetTransform();

  // A rectangle goes through the path overload (one entry point for test doubles).
  void intersectClip(const Rect& rect);
  virtual void intersectClip(const Path& path);
  virtual void resetClip();
  // True while no clip of our own is set.
  bool isClipInfinite() const { return state_.clips.empty(); }
  // The bounds, in world coordinates, of what drawing can still reach: the clip within the
  // target's frame. Empty under a singular transform or without a target; nullopt when the
  // target is unbounded and no clip is set.
  std::optional<Rect> visibleBounds();
  // True when `bounds` (in world coordinates) lies, under the current transform, where the
  // drawing library can place it: it keeps device coordinates in fixed point and pins anything
  // beyond its range to the range's edge, so a shape reaching farther would be drawn as a strip
  // along the page's edge. Callers leave such a shape undrawn.
  bool reaches(const Rect& bounds) const;

  using StateToken = uint32_t;
  virtual StateToken save();
  virtual void restore(StateToken token);

  bool antialias() const { return state_.antialias; }
  virtual void setAntialias(bool on);
  InterpolationMode interpolationMode() const { return state_.interpolation; }
  virtual void setInterpolationMode(InterpolationMode mode);

  // Fills with the path's fill mode.
  virtual void fillPath(const Brush& brush, const Path& path);
  // Strokes the path's outline with the pen.
  virtual void drawPath(const Pen& pen, const Path& path);
  // Fills glyphs of the font in one colour, each at its origin: `em` maps the font's ems onto
  // user space (its translation is not used). Under a `GlyphTextScope` they are drawn as
  // glyphs, with `text`, the UTF-8 characters they show (`textBytes` of it for each glyph in
  // turn; a glyph of none shows them with the glyph before it, as the glyphs of a shaped
  // cluster do), which a PDF keeps with them; text that does not add up, or is not UTF-8, is
  // left off. Otherwise their outlines are filled as one path.
  virtual void fillGlyphs(const GlyphFont& font, const Matrix& em,
                          std::span<const GlyphPosition> glyphs, std::string_view text,
                          Color color);
  // The recording's frame mapped onto `dest` (a negative width or height mirrors it), cut to
  // `dest`.
  virtual void drawRecording(const Recording& recording, const Rect& dest);
  // The whole image stretched into `dest`, through the colour matrix when one is given.
  virtual void drawImage(const Image& image, const Rect& dest,
                         const ColorMatrix* colorMatrix = nullptr);
  // Replaces everything inside the clip by the colour.
  virtual void clear(Color color);

 private:
  struct ClipEntry {
    Path path;
    Matrix transform;
    bool empty = false;  // set under a singular transform
    bool antialias = false;
    int64_t units = 0;     // what going through it again costs a drawing step
    bool grouped = false;  // drawn through once, as a group, when its state is restored
  };
  struct State {
    Matrix transform;
    bool collapsed = false;  // the transform is singular: nothing is drawn
    // Shared with the saved states: a clip's path is held once however often it is saved.
    std::vector<std::shared_ptr<const ClipEntry>> clips;
    int64_t clipUnits = 0;  // the units of every clip in force
    bool antialias = false;
    InterpolationMode interpolation = InterpolationMode::Smooth;
  };
  struct Saved {
    StateToken token;
    State state;
    bool clipDirty;
    int level;  // the cairo level pushed for it
  };

  void init();
  // Charges a step of `units`, and the work of the recording `replayed` replays (from its second
  // replay on), to the thread's meter; false (nothing to draw) when refused.
  bool charge(const char* what, int64_t units, HeldWork* replayed = nullptr);
  void fill(const Brush& brush, const Path& path, bool charged);
  bool beginDraw(const char* what);
  // Drawing meant for pixels: the units of the device area `bounds` covers under the current
  // transform, grown by `grow` each way, within the clip and the frame, at `weight` (WorkMeter.h).
  int64_t areaUnits(const Rect& bounds, double grow, int64_t weight);
  void endDraw();
  void applyClip();
  // Device pixels per user unit at the print resolution (`kRasterDpi`), for the step drawn.
  double printPixelsPerUnit() const;
  void applyMatrix(const Matrix& world);
  void addClip(std::shared_ptr<const ClipEntry> entry);
  void setClip(const ClipEntry& entry);
  bool fitsCairo(const Matrix& m) const;
  bool beginClipGroup(const std::shared_ptr<ClipEntry>& entry);
  void popLevel();

  cairo_t* cr_ = nullptr;
  void* targetSurface_ = nullptr;  // the recording drawn into, to refuse drawing it into itself
  HeldWork* held_ = nullptr;       // the work that recording holds
  double base_[6] = {1, 0, 0, 1, 0, 0};
  State state_;
  bool clipDirty_ = false;  // the clip was taken away: applied anew before the next step
  int cairoLevels_ = 0;     // cairo states saved above the base one, one per saved state
  std::vector<Saved> saved_;
  // The cairo levels that are groups drawn through a clip when they are popped, innermost last.
  std::vector<std::pair<int, std::shared_ptr<const ClipEntry>>> groups_;
  StateToken nextToken_ = 1;
};

}  // namespace vy::gfx
