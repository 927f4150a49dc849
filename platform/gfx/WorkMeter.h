#pragma once
// What drawing costs, counted where it is done. The layer charges each step to the work meter
// current on the thread before it takes the step, and skips a step that the meter refuses:
//   a path filled or stroked    one unit, and one more for every eight of its segments;
//                               drawn for pixels (no `GlyphTextScope`), one more for every
//                               `kAreaPixels` of the device area its extent covers (a stroke's
//                               grown by its pen) within the clip and the frame, at
//                               `kRasterDpi` (Recording::rasterScale): what a raster composites;
//                               `kTiledArea` times that with the tiles of a recording,
//                               and a tile's area (`kTileShare`) besides;
//                               dashed, one more for every four dashes its pattern makes
//                               along the path, two round-capped ones (`dashUnits`; curves
//                               measured by their control points);
//   a clip of eight segments    one unit for every eight of its segments, once: what is drawn
//   or more set after a save,   under it goes into a group drawn through the clip when the
//   drawing for a PDF or a      state is restored;
//   printer (`GlyphTextScope`)
//   any step under another clip one more for every eight segments of those clips (the preview
//                               intersects each step with them, and a PDF writes them out again
//                               for each step);
//   a glyph outline added to a  as many as a path of its segments, before it is copied
//   path (`appendGlyphOutline`)
//   a glyph shown (`fillGlyphs`) one unit; for a PDF or a printer, where it is two numbers of a
//                               text operator, one unit for every second glyph (counted on
//                               from run to run, so that none is free); drawn for pixels, the
//                               area of the run's outlines as a fill's;
//   a gradient's shading        one unit for every four stops written into it (a fill that
//                               makes one: every stop, its gamma samples and every period);
//   a picture decoded           by the pixels its header declares, at the weight of its decoder,
//                               and the pixels kept of them (reduced to the size it is drawn at,
//                               Image.h), before anything is allocated (`decodeUnits`), at every
//                               decoding: a refused picture is not decoded;
//   a picture drawn             one unit per 256 of the pixels decoded (what a PDF writes of
//                               them, and compresses; what a raster filters), twice that through
//                               a colour matrix (which copies them again); for a PDF or a
//                               printer, a JPEG that keeps its own bytes (written as they are),
//                               or a picture drawn in full in the run before (`PrintRunScope`;
//                               not through a colour matrix; they write a picture once however
//                               often it is drawn): one unit and one more per 4,096 of its pixels
//                               (each drawing looks every pixel over for transparency,
//                               `redrawUnits`); drawn for pixels, also its destination's area as
//                               a fill's, at `kPictureArea` times the weight (every pixel is
//                               filtered);
//   a recording replayed        what was charged while it was recorded (`Recording::work`),
//   (drawRecording, texture     from its second replay on: the first is what recording it cost.
//   brush fills)
// Whoever draws a page sets the meter for it (`WorkMeterScope`); without one nothing is
// refused. A recording counts what is drawn into it whether a meter is current or not.
//
// Usage (the page renderer):
//   struct PageMeter final : gfx::WorkMeter {
//     bool charge(const char* what, int64_t units) override { return budget.spend(what, units); }
//   } meter;
//   gfx::WorkMeterScope scope(&meter);
//   ... draw the page ...

#include <cstdint>

namespace vy::gfx {

class WorkMeter {
 public:
  // A step of `what` worth `units`: false when it must not be taken.
  virtual bool charge(const char* what, int64_t units) = 0;

 protected:
  ~WorkMeter() = default;
};

// While one lives on a thread, the layer's steps on that thread are charged to its meter (null:
// to none, for drawing that was charged whole before, as a barcode symbol is). Scopes nest; the
// innermost one holds.
class WorkMeterScope {
 public:
  explicit WorkMeterScope(WorkMeter* meter);
  ~WorkMeterScope();
  WorkMeterScope(const WorkMeterScope&) = delete;
  WorkMeterScope& operator=(const WorkMeterScope&) = delete;

 private:
  WorkMeter* previous_;
};

// While one lives on a thread, what is drawn on it for print (under a `GlyphTextScope`) goes into
// one document, a PDF file or a printer's job, which writes each picture once however often it is
// drawn: a picture drawn again under the same scope, once drawn in full, costs its look-over
// (`redrawUnits`). The print loop and `vyrender --pdf` hold one for a run. Scopes nest; the
// innermost one holds.
class PrintRunScope {
 public:
  PrintRunScope();
  ~PrintRunScope();
  PrintRunScope(const PrintRunScope&) = delete;
  PrintRunScope& operator=(const PrintRunScope&) = delete;
  // The run drawn for on this thread, 0 for none; each scope is a run of its own.
  static uint64_t current();

 private:
  uint64_t previous_;
};

// Charges the thread's meter; true when there is none.
bool chargeWork(const char* what, int64_t units);

// The resolution that bounds what the pixel targets render: `vyrender --png` at up to 300 dpi,
// and the preview, which renders only the pixels of its window that are shown (fewer than an A4
// page's at 300 dpi on any screen) at whatever zoom.
constexpr double kRasterDpi = 300;
// The device pixels at `kRasterDpi` that cost a unit when a raster composites them.
constexpr int64_t kAreaPixels = 1 << 14;
// What compositing a pixel costs, as a multiple of a solid fill's: a picture's pixel is sampled
// through a filter; a fill with the tiles of a recording (a pattern, a gradient painted once)
// has the recording rendered at the device's resolution and copied again for every fill.
constexpr int64_t kSolidArea = 1, kPictureArea = 2, kTiledArea = 32;
// A fill with the tiles of a recording also has a whole tile rendered, whatever it shows of it:
// the tile's area at one `kTileShare`th of a solid fill's weight.
constexpr int64_t kTileShare = 8;
// The units of `pixels` composited at `weight`.
constexpr int64_t areaUnits(double pixels, int64_t weight) {
  const double units = pixels / double(kAreaPixels) * double(weight);
  return units < 1 ? 0 : units > 1e15 ? int64_t(1e15) : int64_t(units);
}
// The units of `count` path segments (a path filled or stroked adds one).
constexpr int64_t segmentUnits(int64_t count) { return count / 8; }
// The units of `dashes` dashes of a dashed stroke: each is stroked, capped and, for a PDF,
// measured on its own; a round cap is a polygon of its own. A pattern whose period is under
// `kFinestDashPeriod` pixels at `kRasterDpi` is drawn solid, as a printer shows it, and costs
// what a solid stroke costs.
constexpr double kDashesPerUnit = 4, kRoundDashesPerUnit = 2;
constexpr double kFinestDashPeriod = 2;
constexpr int64_t dashUnits(double dashes, bool roundCaps) {
  const double units = dashes / (roundCaps ? kRoundDashesPerUnit : kDashesPerUnit);
  return units < 1 ? 0 : units < 1e15 ? int64_t(units) : int64_t(1e15);
}
// The units of `count` gradient stops written into a shading: each is an entry of the PDF's
// shading function, for every period of a repeated ramp.
constexpr int64_t stopUnits(int64_t count) { return count / 4; }
// How a picture's decoder reads its pixels: a JPEG's decodes the entropy of every pixel and
// reduces the picture as it goes (the transform of a block gives fewer pixels); another format's
// inflates every pixel whole into memory (a PNG's rows are filtered against each other), and the
// picture is reduced after that.
enum class PictureDecoding { Jpeg, Inflated };
// The source pixels of each kind that cost a unit to decode, and the pixels kept of them that
// cost one more (made into the drawing library's pixels, and reduced from the source's), as
// measured on photos and scans: a unit is about 10 microseconds (JPEG photos of 0.25 to 12
// megapixels 10 to 17, a 48-megapixel one 26; scanned pages as PNG 18 to 25, most of it the PDF's
// compression of what is drawn), and a kept or inflated pixel's 3 to 4 bytes stay within 3 KiB a
// unit.
constexpr int64_t kJpegPixelsPerUnit = 4096, kInflatedPixelsPerUnit = 768, kKeptPixelsPerUnit = 768;
// The units of decoding a picture of `source` pixels, as its header declares them, into `kept`
// pixels: charged from the header, before anything is allocated.
constexpr int64_t decodeUnits(int64_t source, int64_t kept, PictureDecoding how) {
  const int64_t perUnit =
      how == PictureDecoding::Jpeg ? kJpegPixelsPerUnit : kInflatedPixelsPerUnit;
  return 1 + source / perUnit + kept / kKeptPixelsPerUnit;
}
// The glyphs shown as text for a PDF that cost one unit.
constexpr int64_t kGlyphsPerTextUnit = 2;
// The pixels of a picture drawn that cost a unit.
constexpr int64_t kDrawnPixelsPerUnit = 256;
// The units of a picture of `pixels` drawn, through a colour matrix or not.
constexpr int64_t pixelUnits(int64_t pixels, bool copied) {
  return (pixels + kDrawnPixelsPerUnit - 1) / kDrawnPixelsPerUnit * (copied ? 2 : 1);
}
// The units of a picture of `pixels` drawn for a PDF that writes no pixels of it: it has written
// it already, or writes the JPEG's own bytes.
constexpr int64_t redrawUnits(int64_t pixels) { return 1 + pixels / 4096; }

}  // namespace vy::gfx
