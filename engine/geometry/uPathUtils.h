#pragma once
// Path data: the outline language of the "d" attribute. The text becomes a list of path
// elements (lengths in tenths of a millimetre, relative ones kept relative), and `makePath`
// turns such a list into path geometry.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Geometry.h"
#include "Path.h"

namespace vy {

// A number in path data that must be one (arc rotation, arc flags) and is not.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What turns the length texts of path data into tenths of a millimetre: the computed style of
// the element whose "d" attribute is read.
class CLengthReader {
 public:
  virtual float toMMM(std::string_view v) const = 0;
  // True when the text is a number whose length is too large for `toMMM` (which reads it as 0,
  // as it reads a bad number): a coordinate that no drawing can place.
  virtual bool isOutOfRange(std::string_view v) const { return false; }

 protected:
  CLengthReader() = default;
  CLengthReader(const CLengthReader&) = default;
  CLengthReader& operator=(const CLengthReader&) = default;
  ~CLengthReader() = default;
};

struct RPathElement {
  char Command = 0;  // as written: its case tells absolute from relative
  float x = 0, y = 0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  float rx = 0, ry = 0;
  float x_axis_rotation = 0;
  int large_arc_flag = 0, sweep_flag = 0;
};

using CPathDataList = std::vector<RPathElement>;

class CPathUtils {
 public:
  // The number and command tokens of a path data text (the reader takes them one at a time).
  static std::vector<std::string> tokenize(std::string_view d);
  // The elements of a path data text up to the first fault, in one pass over the text, at most
  // `maxSegments` of them (`cut` tells whether more followed). Throws EConvertError when an
  // arc's rotation or flags are not numbers. A coordinate out of range ends the data, and sets
  // `outOfRange` when given.
  static CPathDataList readPathData(std::string_view d, const CLengthReader& css,
                                    size_t maxSegments = SIZE_MAX, bool* cut = nullptr,
                                    bool* outOfRange = nullptr);
  // Appends the outline of the elements to `path`.
  void makePath(const CPathDataList& pathData, gfx::Path& path) const;
  // An elliptical arc from `from` to `to` as cubic Béziers of at most 90 degrees each
  // (3n + 1 points: `from`, then two control points and the end of each piece, the last end
  // being `to`), within 0.01 mm of the ellipse. Empty when the end points are the same; just
  // the two end points (a line) for a zero radius.
  static std::vector<gfx::Point> arcBeziers(gfx::Point from, gfx::Point to, double rx, double ry,
                                            double rotationDeg, bool largeArc, bool sweep);
};

extern CPathUtils pathUtils;

}  // namespace vy
