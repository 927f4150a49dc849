#pragma once
// The computed style of one drawing element: every presentation value the renderer needs,
// with every length already in tenths of a millimetre.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Brush.h"
#include "Geometry.h"
#include "Path.h"
#include "uPathUtils.h"

namespace vy {

enum EnumUnit { UNIT_PX, UNIT_MM };
enum EnumSvgDirection { DIRECTION_X, DIRECTION_Y };
enum EnumStrokeLineJoin { LINE_JOIN_MITER, LINE_JOIN_ROUND, LINE_JOIN_BEVEL };
enum EnumStrokeLineCap { LINE_CAP_BUTT, LINE_CAP_ROUND, LINE_CAP_SQUARE, LINE_CAP_TRIANGLE };
enum EnumLengthAdjust { ADJUST_SPACING, ADJUST_SPACING_AND_GLYPHS };
enum EnumTextAnchor { ANCHOR_START, ANCHOR_MIDDLE, ANCHOR_END };
// "direction": unset, a paragraph takes that of its first strong character.
enum EnumTextDirection { TEXT_DIRECTION_AUTO, TEXT_DIRECTION_LTR, TEXT_DIRECTION_RTL };
enum EnumTextDecoration {
  TEXT_DECORATION_NONE,
  TEXT_DECORATION_UNDERLINE,
  TEXT_DECORATION_LINETHROUGH
};
enum EnumGradientUnits { GRAD_UNITS_userSpaceOnUse, GRAD_UNIT_objectBoundingBox };
enum EnumWritingMode { WRITING_LR, WRITING_TB };
enum EnumFontStyle { FONT_STYLE_NORMAL, FONT_STYLE_ITALIC };
enum EnumFontWeight { FONT_WEIGHT_NORMAL, FONT_WEIGHT_BOLD };
enum EnumXmlSpace { XML_SPACE_NONE, XML_SPACE_PRESERVE };
enum EnumSvgColorStatus {
  COLOR_STATUS_NONE,
  COLOR_STATUS_SOLID,
  COLOR_STATUS_LINEAR_GRADIENT,
  COLOR_STATUS_RADIAL_GRADIENT,
  COLOR_STATUS_PATTERN
};

struct TColorFactor {
  uint8_t R = 0;
  uint8_t G = 0;
  uint8_t B = 0;
};

// A gradient or a pattern that a paint refers to: it makes the brush for a shape's bounds.
class CPaintServer {
 public:
  virtual ~CPaintServer() = default;
  // A new brush for a shape with these bounds; null when the server paints nothing.
  virtual std::unique_ptr<gfx::Brush> createBrush(const gfx::Rect& bounds) const = 0;
};

// A paint value. The gradient and pattern objects belong to the drawing node's colour
// registry; a paint only refers to them.
struct RSvgColor {
  EnumSvgColorStatus status = COLOR_STATUS_NONE;
  uint8_t alpha = 0;
  TColorFactor colorFactor;
  uint32_t gpColor = 0;
  // The gradient or pattern of a paint of those kinds.
  const CPaintServer* server = nullptr;

  // The solid colour as 32-bit ARGB.
  uint32_t argb() const {
    return static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(colorFactor.R) << 16 |
           static_cast<uint32_t>(colorFactor.G) << 8 | colorFactor.B;
  }
};

// Dots per inch of bare and "px" lengths of a new root style; the page renderer gives each
// block the document's own.
constexpr double kDefaultDpi = 96.0;

class CCss : public CLengthReader {
 public:
  // A root style with the defaults of an svg block.
  CCss();
  // A child's style: the inherited values of its parent, every other value at zero.
  static CCss inherit(const CCss& parentCss);
  // The bytes that `inherit` copies out of the parent's lists and texts (its font family, its
  // positions), beyond the fixed size of a style.
  static size_t inheritedBytes(const CCss& parentCss);
  CCss(const CCss&) = default;
  CCss& operator=(const CCss&) = default;

  // A length text in tenths of a millimetre; 0 for a bad number or one too large for single
  // precision.
  float toMMM(std::string_view v) const override;
  bool isOutOfRange(std::string_view v) const override;
  // The stretch factor text of a font-stretch keyword; empty for an unknown keyword.
  static std::string convertFontStretch(std::string_view v);
  // The keyword table, built on first use.
  static void init();

  double getX(size_t index) const;
  double getY(size_t index) const;
  double getDx(size_t index) const;
  double getDy(size_t index) const;
  int getXSize() const { return static_cast<int>(x.size()); }
  int getYSize() const { return static_cast<int>(y.size()); }
  void setViewBoxRatio(double widthRatio, double heightRatio) {
    viewBoxWidthRatio = widthRatio;
    viewBoxHeightRatio = heightRatio;
  }

  EnumUnit userUnits = UNIT_PX;
  std::string id;
  std::vector<double> StrokeDashArray;
  std::vector<double> dx, dy;
  std::vector<double> x, y;
  double img_opacity = 0;
  double Rotate = 0;
  double dpi = 0;
  double letter_spacing = 0;
  double baseline_shift_percent = 0, baseline_shift_mm = 0;
  double cx = 0, cy = 0;
  double cx_raw = 0, cy_raw = 0;
  double rx = 0, ry = 0;
  double rx_raw = 0, ry_raw = 0;
  double fx = 0, fy = 0;
  double width = 0, height = 0;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  double x1_raw = 0, y1_raw = 0;
  double x2_raw = 0, y2_raw = 0;
  double sodipodi_linespacing = 0;
  double lineIncrement = 0;
  double strokeWidth = 0;
  double fontSize = 0;
  double fullWidth = 0, fullHeight = 0;
  std::vector<gfx::Point> points;  // polygon and polyline vertices
  bool isPolar = false;
  bool isClipSettingMode = false;
  bool isClipReset = false;
  // Shared with the parent's style: a clip collected by a parent is the child's too.
  std::shared_ptr<gfx::Path> clipPath;
  EnumSvgDirection direction = DIRECTION_X;
  RSvgColor solid_color;
  RSvgColor fill;
  RSvgColor stroke;
  EnumStrokeLineJoin StrokeLinejoin = LINE_JOIN_MITER;
  EnumStrokeLineCap strokeLineCap = LINE_CAP_BUTT;
  int32_t glyphOrientationVertical = 0;
  int32_t StrokeDashArrayCount = 0;
  double textLength = 0;
  EnumWritingMode writing_mode = WRITING_LR;
  EnumLengthAdjust lengthAdjust = ADJUST_SPACING;
  double font_strech = 0;
  EnumTextAnchor text_anchor_parent = ANCHOR_START;
  EnumTextAnchor text_anchor = ANCHOR_START;
  EnumTextDirection textDirection = TEXT_DIRECTION_AUTO;
  EnumTextDecoration text_decoration = TEXT_DECORATION_NONE;
  std::string font_family;  // UTF-8
  EnumFontStyle font_style = FONT_STYLE_NORMAL;
  EnumFontWeight font_weight = FONT_WEIGHT_NORMAL;
  EnumXmlSpace xml_space = XML_SPACE_NONE;
  EnumTextDecoration TextDecoration = TEXT_DECORATION_NONE;
  EnumGradientUnits gradientUnits = GRAD_UNITS_userSpaceOnUse;
  std::string unicode;
  bool visibility = false;
  bool display = false;
  double viewBoxWidthRatio = 0, viewBoxHeightRatio = 0;
  double distance = 0;
  double sweepAngle = 0, startAngle = 0;
  std::shared_ptr<const CPathDataList> PathData;
  bool isRefXY = false;

 private:
  struct Zero {};
  explicit CCss(Zero) {}
  // The length in double precision (0 for a bad number); `huge`, when given, is set when its
  // number is too large for a double.
  double lengthOf(std::string_view v, bool* huge = nullptr) const;
};

}  // namespace vy
