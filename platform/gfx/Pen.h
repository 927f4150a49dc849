#pragma once
// A pen as GDI+ has it: a solid colour, a width in world units (scaled by the graphics'
// transform like everything else), a miter limit, line joins, separate start, end and dash
// caps, and a dash pattern whose lengths are multiples of the width. Width 0 draws the thinnest
// visible line (one device pixel).
//
// Joins beyond the miter limit: Miter is cut off at limit x half the width from the corner,
// MiterClipped is bevelled, as in GDI+.
//
// Cairo has one cap for every end and bevels every miter beyond the limit, so the graphics
// draws the dashes with the dash cap and adds the line's own start and end caps (at the ends
// of open figures, where the line has a dash) and the cut miters as shapes of their own. A
// triangle dash cap, which cairo lacks, is drawn flat.
//
// Setters refuse what cairo could not take (negative or non-finite widths, dash patterns with
// an entry <= 0) with a log line, and keep the previous value.

#include <vector>

#include "Geometry.h"

namespace vy::gfx {

enum class LineJoin { Miter, Bevel, Round, MiterClipped };
enum class LineCap { Flat, Square, Round, Triangle };
enum class DashCap { Flat, Round, Triangle };

class Pen {
 public:
  explicit Pen(Color color = {}, double width = 1.0);

  Color color() const { return color_; }
  void setColor(Color color) { color_ = color; }
  double width() const { return width_; }
  bool setWidth(double width);
  // Ratio of the miter length to the width beyond which a miter join is cut; GDI+'s default 10.
  double miterLimit() const { return miterLimit_; }
  bool setMiterLimit(double limit);
  LineJoin lineJoin() const { return lineJoin_; }
  void setLineJoin(LineJoin join) { lineJoin_ = join; }
  LineCap startCap() const { return startCap_; }
  LineCap endCap() const { return endCap_; }
  DashCap dashCap() const { return dashCap_; }
  void setStartCap(LineCap cap) { startCap_ = cap; }
  void setEndCap(LineCap cap) { endCap_ = cap; }
  void setDashCap(DashCap cap) { dashCap_ = cap; }
  // Start, end and dash cap at once, as GDI+'s SetLineCap.
  void setLineCap(LineCap start, LineCap end, DashCap dash);

  // Dash and gap lengths in multiples of the width, alternating, starting with a dash. An empty
  // pattern is a solid line.
  const std::vector<double>& dashPattern() const { return dashPattern_; }
  bool setDashPattern(std::vector<double> pattern);
  // How far into the pattern the line starts, in multiples of the width.
  double dashOffset() const { return dashOffset_; }
  bool setDashOffset(double offset);

 private:
  Color color_;
  double width_;
  double miterLimit_ = 10.0;
  LineJoin lineJoin_ = LineJoin::Miter;
  LineCap startCap_ = LineCap::Flat;
  LineCap endCap_ = LineCap::Flat;
  DashCap dashCap_ = DashCap::Flat;
  std::vector<double> dashPattern_;
  double dashOffset_ = 0;
};

}  // namespace vy::gfx
