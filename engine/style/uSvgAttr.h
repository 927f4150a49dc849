#pragma once
// The attribute state of one drawing element: its computed style and its two transform lists.
// Every drawing attribute, every declaration of a "style" attribute and every declaration of a
// style-sheet rule is read through `readAttr`.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "uCss.h"
#include "uTransformList.h"
#include "uTypeConv.h"

namespace vy {

class CSvgAttr;
class TCssStyleParser;

// What the attribute reader needs of the drawing node that renders the element: its style
// sheet, its paint servers and the elements it can find by id.
class CSvgAttrHost {
 public:
  virtual ~CSvgAttrHost() = default;
  // The node's style sheet, for the rules that "class" names.
  virtual const TCssStyleParser& cssStyles() const = 0;
  // Sets a paint value from a "fill", "stroke" or "solid-color" text.
  virtual void toColor(std::string_view value, RSvgColor& paint) = 0;
  // True when the node knows an element with this id.
  virtual bool hasNodeWithId(std::string_view id) = 0;
  // Reads the children of the element with this id, with `attr` as their parent's attributes;
  // `attr.css.isClipSettingMode` is set, so shapes add their outlines to its clip path.
  virtual void readClipPathChildren(std::string_view id, CSvgAttr& attr) = 0;
  // A step of the page's work worth `units` (a style-sheet declaration applied, a transform
  // function: one; path segments: one each); false when the page is past its budget.
  virtual bool spendWork(const char* what, int64_t units = 1) { return true; }
  // The units the page may still spend.
  virtual int64_t workLeft() const { return INT64_MAX; }
};

class CSvgAttr {
 public:
  using AttrList = std::vector<std::pair<std::string, std::string>>;

  // The attributes of the root of an svg block. `svgChildNode` may be null (the children of
  // an SVG font), and is not owned.
  explicit CSvgAttr(CSvgAttrHost* svgChildNode);
  // The attributes of a child: inherited style, the parent's transformation.
  CSvgAttr(const CSvgAttr& parentAttr, CSvgAttrHost* svgChildNode);

  // Reads the attributes of an element in document order. An attribute that raises an error
  // ends the reading (logged); the result is then false.
  bool readAttrs(const AttrList& attrs);
  // Reads one attribute or declaration. Throws EConvertError for unreadable arc numbers.
  void readAttr(std::string_view name, std::string_view value);
  // Reads the declarations of a style-sheet rule or a "style" attribute in order, each a step of
  // the page's work named `what`; false when the page's budget ended the rule before its end.
  bool readRule(const StringList& declarations, const char* what);
  const gfx::Matrix& getMatrix() const { return transformList.getMatrix(); }
  // The names of the attributes and declarations it reads.
  static std::vector<std::string_view> attributeNames();

  CSvgAttrHost* svgChildNode = nullptr;
  CCss css;
  TTransformList transformList;
  TTransformList gradTransList;

 private:
  using Reader = void (CSvgAttr::*)(std::string_view);
  static const std::vector<std::pair<std::string_view, Reader>>& readers();

  void readNothing(std::string_view) {}
  void readClass(std::string_view value);
  void readClipPath(std::string_view value);
  void readCx(std::string_view value);
  void readCy(std::string_view value);
  void readD(std::string_view value);
  void readDirection(std::string_view value);
  void readDisplay(std::string_view value);
  void readDistance(std::string_view value);
  void readDx(std::string_view value);
  void readDy(std::string_view value);
  void readFill(std::string_view value);
  void readFillOpacity(std::string_view value);
  void readFontFamily(std::string_view value);
  void readFontSize(std::string_view value);
  void readFontStretch(std::string_view value);
  void readFontStyle(std::string_view value);
  void readFontWeight(std::string_view value);
  void readFx(std::string_view value);
  void readFy(std::string_view value);
  void readGradientTransform(std::string_view value);
  void readGradientUnits(std::string_view value);
  void readHeight(std::string_view value);
  void readId(std::string_view value);
  void readLengthAdjust(std::string_view value);
  void readLetterSpacing(std::string_view value);
  void readLineIncrement(std::string_view value);
  void readOpacity(std::string_view value);
  void readPoints(std::string_view value);
  void readR(std::string_view value);
  void readRotate(std::string_view value);
  void readRx(std::string_view value);
  void readRy(std::string_view value);
  void readSodipodiLinespacing(std::string_view value);
  void readSolidColor(std::string_view value);
  void readSolidOpacity(std::string_view value);
  void readStartAngle(std::string_view value);
  void readStroke(std::string_view value);
  void readStrokeDasharray(std::string_view value);
  void readStrokeLinecap(std::string_view value);
  void readStrokeLinejoin(std::string_view value);
  void readStrokeOpacity(std::string_view value);
  void readStrokeWidth(std::string_view value);
  void readStyle(std::string_view value);
  void readSweepAngle(std::string_view value);
  void readTextAnchor(std::string_view value);
  void readTextDecoration(std::string_view value);
  void readTextLength(std::string_view value);
  void readTransform(std::string_view value);
  void readUnicode(std::string_view value);
  void readVisibility(std::string_view value);
  void readPolar(std::string_view value);
  void readWidth(std::string_view value);
  void readWritingMode(std::string_view value);
  void readX(std::string_view value);
  void readX1(std::string_view value);
  void readX2(std::string_view value);
  void readY(std::string_view value);
  void readY1(std::string_view value);
  void readY2(std::string_view value);

  void readPaint(std::string_view value, RSvgColor& paint, const char* what);
  std::vector<double> lengthList(std::string_view value) const;

  // The class rules being applied, to cut a rule that names its own class.
  std::vector<std::string> activeClassRules_;
};

}  // namespace vy
