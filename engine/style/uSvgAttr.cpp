/*
 * Reads an element's attributes into its style and transformations. `readAttrs` hands each pair to
 * `readAttr`, which finds a member function in the `readers` table; `class` and `style` come back
 * to `readAttr` through `readRule`, so a declaration is read exactly like an attribute. Results
 * collect in `css`, `transformList` and `gradTransList`. Order matters, because a later value can
 * replace an earlier one and a length uses the font size and dpi held at that moment. Colours,
 * style rules, clip children and the work budget come from `svgChildNode`, which may be null.
 */
#include "uSvgAttr.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

#include "uCssStyleParser.h"
#include "uLog.h"
#include "uPathUtils.h"
#include "uPostScriptLib.h"
#include "uStrUtils.h"
#include "uTypeConv.h"

namespace vy {

namespace {

constexpr const char* kLocation = "CSvgAttr";
// Class rules that apply further class rules go no deeper than this.
constexpr size_t kMaxClassDepth = 16;
// The fixed length of the dash array; entries of a list beyond it are dropped.
constexpr size_t kMaxDashes = 20;

double number(std::string_view text) { return strToFloatDefault(text, 0); }

// A transform's number in single precision; not a number when it is too large for it, so that
// the transform is refused rather than read as infinite.
float single(double v) {
  // The float maximum is about 3.4e38, so 1e39 is finite as a double yet becomes NaN here. NaN
  // input fails the comparison and stays NaN.
  return std::fabs(v) <= std::numeric_limits<float>::max()
             ? static_cast<float>(v)
             : std::numeric_limits<float>::quiet_NaN();
}

// Clamps before scaling so the cast cannot leave 0 to 255, and rounds down: "0.5" gives 127, "2"
// gives 255, and an unreadable text gives 0, fully transparent.
uint8_t opacityAlpha(std::string_view text) {
  double v = std::clamp(number(text), 0.0, 1.0);
  return static_cast<uint8_t>(std::floor(v * 255));
}

std::string joined(std::string_view name, std::string_view value) {
  return std::string(name) + "/" + std::string(value);
}

// Splits a declaration "name:value" at its first ":", both parts trimmed.
std::pair<std::string, std::string> splitDeclaration(std::string_view piece) {
  size_t colon = piece.find(':');
  // Without a colon the name is empty. No reader has an empty name, so `readAttr` logs the piece
  // and skips it.
  if (colon == std::string_view::npos) return {std::string(), trimBlanks(piece)};
  return {trimBlanks(piece.substr(0, colon)), trimBlanks(piece.substr(colon + 1))};
}

// The items of a font-family text split at ",", with "'" quoting an item.
std::vector<std::string> fontFamilyItems(std::string_view text) {
  std::vector<std::string> items;
  std::string item;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '\'') {
        // A doubled quote inside a quoted item stands for one quote character: 'a''b' gives a'b. A
        // single one closes the item.
        if (i + 1 < text.size() && text[i + 1] == '\'') {
          item += '\'';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        item += c;
      }
    } else if (c == '\'' && item.empty()) {
      quoted = true;
    } else if (c == ',') {
      // Reached outside quotes alone, so a quoted item may contain commas. The clear afterwards is
      // needed because a moved-from string has no guaranteed content.
      items.push_back(std::move(item));
      item.clear();
    } else {
      item += c;
    }
  }
  // A text ending in a comma yields a last empty item, while an empty text yields no items at all.
  if (!item.empty() || !text.empty()) items.push_back(std::move(item));
  return items;
}

// The function names a "transform" text may start with, in the order they are tried.
enum class TransformFunction { Scale, Rotate, Translate, Matrix, SkewX, SkewY, Ref, Polar, None };

// Matches case-sensitive prefixes at the start of the text. The bracket is part of each name
// except "ref", so "skewX(30)" sets `nameLength` to 6 and the arguments start right there.
// `nameLength` is left alone when nothing matches.
TransformFunction transformAt(std::string_view text, size_t& nameLength) {
  static const std::pair<std::string_view, TransformFunction> names[] = {
      {"scale(", TransformFunction::Scale},
      {"rotate(", TransformFunction::Rotate},
      {"translate(", TransformFunction::Translate},
      {"matrix(", TransformFunction::Matrix},
      {"skewX(", TransformFunction::SkewX},
      {"skewY(", TransformFunction::SkewY},
      {"ref", TransformFunction::Ref},
      {"vyr:translatePolar(", TransformFunction::Polar}};
  for (const auto& [name, function] : names) {
    if (text.substr(0, name.size()) == name) {
      nameLength = name.size();
      return function;
    }
  }
  return TransformFunction::None;
}

}  // namespace

CSvgAttr::CSvgAttr(CSvgAttrHost* node) : svgChildNode(node) {
  if (log.isTrace) log.start(kLocation, "create.");
  if (log.isTrace) log.fin(kLocation, "create.");
}

// The style takes just the values that `CCss::inherit` copies, and both transformation lists begin
// as clones of the parent's `transformList`.
CSvgAttr::CSvgAttr(const CSvgAttr& parentAttr, CSvgAttrHost* node)
    : svgChildNode(node),
      css(CCss::inherit(parentAttr.css)),
      transformList(parentAttr.transformList.clone()),
      // A gradient starts from the element's transformation, not from its parent's gradient.
      gradTransList(parentAttr.transformList.clone()) {
  if (log.isTrace) log.start(kLocation, "create.2.");
  if (log.isTrace) log.fin(kLocation, "create.2.");
}

// Pairs each attribute name with the member function that reads it. Names are compared exactly, so
// case matters and "textLength" and "textlength" need an entry each. A name mapped to
// `readNothing` counts as known and stays out of the skipped messages in `readAttr`. The search is
// linear, so the order of entries carries no meaning as long as names are unique.
const std::vector<std::pair<std::string_view, CSvgAttr::Reader>>& CSvgAttr::readers() {
  static const std::vector<std::pair<std::string_view, Reader>> table = {
      {"baseline-shift", &CSvgAttr::readNothing},
      {"class", &CSvgAttr::readClass},
      {"clip-path", &CSvgAttr::readClipPath},
      {"clipPathUnits", &CSvgAttr::readNothing},
      {"cx", &CSvgAttr::readCx},
      {"cy", &CSvgAttr::readCy},
      {"d", &CSvgAttr::readD},
      {"data", &CSvgAttr::readNothing},
      {"direction", &CSvgAttr::readDirection},
      {"display", &CSvgAttr::readDisplay},
      {"distance", &CSvgAttr::readDistance},
      {"dx", &CSvgAttr::readDx},
      {"dy", &CSvgAttr::readDy},
      {"fill", &CSvgAttr::readFill},
      {"fill-opacity", &CSvgAttr::readFillOpacity},
      {"font-family", &CSvgAttr::readFontFamily},
      {"font-size", &CSvgAttr::readFontSize},
      {"font-stretch", &CSvgAttr::readFontStretch},
      {"font-style", &CSvgAttr::readFontStyle},
      {"font-weight", &CSvgAttr::readFontWeight},
      {"fx", &CSvgAttr::readFx},
      {"fy", &CSvgAttr::readFy},
      {"glyph", &CSvgAttr::readNothing},
      {"glyph-orientation-vertical", &CSvgAttr::readNothing},
      {"gradientTransform", &CSvgAttr::readGradientTransform},
      {"gradientUnits", &CSvgAttr::readGradientUnits},
      {"height", &CSvgAttr::readHeight},
      {"i:visible", &CSvgAttr::readNothing},
      {"id", &CSvgAttr::readId},
      {"lengthAdjust", &CSvgAttr::readLengthAdjust},
      {"letter-spacing", &CSvgAttr::readLetterSpacing},
      {"line-increment", &CSvgAttr::readLineIncrement},
      {"mode", &CSvgAttr::readNothing},
      {"opacity", &CSvgAttr::readOpacity},
      {"points", &CSvgAttr::readPoints},
      {"r", &CSvgAttr::readR},
      {"rotate", &CSvgAttr::readRotate},
      {"rx", &CSvgAttr::readRx},
      {"ry", &CSvgAttr::readRy},
      {"sodipodi:linespacing", &CSvgAttr::readSodipodiLinespacing},
      {"solid-color", &CSvgAttr::readSolidColor},
      {"solid-opacity", &CSvgAttr::readSolidOpacity},
      {"start-angle", &CSvgAttr::readStartAngle},
      {"stroke", &CSvgAttr::readStroke},
      {"stroke-dasharray", &CSvgAttr::readStrokeDasharray},
      {"stroke-linecap", &CSvgAttr::readStrokeLinecap},
      {"stroke-linejoin", &CSvgAttr::readStrokeLinejoin},
      {"stroke-opacity", &CSvgAttr::readStrokeOpacity},
      {"stroke-width", &CSvgAttr::readStrokeWidth},
      {"style", &CSvgAttr::readStyle},
      {"sweep-angle", &CSvgAttr::readSweepAngle},
      {"text-anchor", &CSvgAttr::readTextAnchor},
      {"text-decoration", &CSvgAttr::readTextDecoration},
      {"textLength", &CSvgAttr::readTextLength},
      {"textlength", &CSvgAttr::readTextLength},
      {"transform", &CSvgAttr::readTransform},
      {"type", &CSvgAttr::readNothing},
      {"unicode", &CSvgAttr::readUnicode},
      {"viewBox", &CSvgAttr::readNothing},
      {"visibility", &CSvgAttr::readVisibility},
      {"vyr:barcode_cd", &CSvgAttr::readNothing},
      {"vyr:barcode_data", &CSvgAttr::readNothing},
      {"vyr:barcode_element", &CSvgAttr::readNothing},
      {"vyr:barcode_mode", &CSvgAttr::readNothing},
      {"vyr:barcode_startcode", &CSvgAttr::readNothing},
      {"vyr:barcode_type", &CSvgAttr::readNothing},
      {"vyr:polar-coordinate", &CSvgAttr::readPolar},
      {"width", &CSvgAttr::readWidth},
      {"writing-mode", &CSvgAttr::readWritingMode},
      {"x", &CSvgAttr::readX},
      {"x1", &CSvgAttr::readX1},
      {"x2", &CSvgAttr::readX2},
      {"xlink:href", &CSvgAttr::readNothing},
      {"xml:id", &CSvgAttr::readNothing},
      {"xml:space", &CSvgAttr::readNothing},
      {"y", &CSvgAttr::readY},
      {"y1", &CSvgAttr::readY1},
      {"y2", &CSvgAttr::readY2},
  };
  return table;
}

std::vector<std::string_view> CSvgAttr::attributeNames() {
  std::vector<std::string_view> names;
  // The views point at the string literals of the static table, so they outlive this call.
  for (const auto& entry : readers()) names.push_back(entry.first);
  return names;
}

// Reads in the order given. A standard exception from one attribute ends the reading with false;
// the values read before it stay in the style.
bool CSvgAttr::readAttrs(const AttrList& attrs) {
  if (log.isTrace) log.trace(kLocation, ">readAttrs.");
  for (const auto& [name, value] : attrs) {
    try {
      readAttr(name, value);
    } catch (const std::exception& e) {
      log.error(kLocation, "err attr.", joined(name, value) + "/" + e.what());
      return false;
    }
  }
  if (log.isTrace) log.trace(kLocation, "<readAttrs");
  return true;
}

void CSvgAttr::readAttr(std::string_view name, std::string_view value) {
  if (log.isTrace)
    log.trace(kLocation, ">readAttr.", std::string(name) + " / " + std::string(value));
  const auto& table = readers();
  // An unknown name changes nothing and is just logged: at debug level when it starts with one of
  // the letters below, as a warning for any other first character or an empty name.
  auto found = std::find_if(table.begin(), table.end(),
                            [&](const auto& entry) { return entry.first == name; });
  if (found != table.end()) {
    (this->*found->second)(value);
  } else if (!name.empty() &&
             std::string_view("bcdfghilmoprstuvwxy").find(name[0]) != std::string_view::npos) {
    if (log.isDebug) log.debug(kLocation, "readAttr.skipped.", joined(name, value));
  } else {
    log.warn(kLocation, "readAttr.skipped.", joined(name, value));
  }
  if (log.isTrace) log.trace(kLocation, "<readAttr.");
}

// Applies the declarations of a class rule or a style text in order, each through `readAttr`, so a
// `class` declaration inside a rule leads back to `readClass`. A declaration of 130 bytes costs 1
// + 130 / 64 = 3 units. False means the budget refused one.
bool CSvgAttr::readRule(const StringList& declarations, const char* what) {
  for (const std::string& piece : declarations.items) {
    // A rule is read again for every element it applies to, so each reading is paid for: a
    // unit per declaration, and one more for every so many bytes of a long one (its longest
    // values, lists of numbers, take that long to read).
    const auto units = static_cast<int64_t>(1 + piece.size() / TCssStyleParser::kRuleBytesPerUnit);
    // Paid before reading, so a refused declaration has no effect while those before it keep
    // theirs. Without a node nothing is charged.
    if (svgChildNode && !svgChildNode->spendWork(what, units)) return false;
    auto [name, value] = splitDeclaration(piece);
    readAttr(name, value);
  }
  return true;
}

std::vector<double> CSvgAttr::lengthList(std::string_view value) const {
  StringList items = splitCommaText(value);
  std::vector<double> lengths;
  lengths.reserve(items.size());
  // An unreadable item becomes 0 instead of being dropped, which keeps the items after it at their
  // own index.
  for (const std::string& item : items.items) lengths.push_back(css.toMMM(item));
  return lengths;
}

// The node turns the text into a paint, since it knows the gradients and patterns. Without a node
// the paint keeps its value; `what` serves the log.
void CSvgAttr::readPaint(std::string_view value, RSvgColor& paint, const char* what) {
  if (!svgChildNode) {
    if (log.isDebug) log.debug(kLocation, "readPaint.no node.", joined(what, value));
    return;
  }
  svgChildNode->toColor(value, paint);
}

// Applies the rules of the listed classes in the order of the names, so where two rules set the
// same value the later name wins. Names without a rule are passed over.
void CSvgAttr::readClass(std::string_view value) {
  if (!svgChildNode) {
    if (log.isDebug) log.debug(kLocation, "read_class.no node.", value);
    return;
  }
  StringList names = splitCommaText(value);
  for (const std::string& className : names.items) {
    std::string selector = "." + className;
    const StringList* rule = svgChildNode->cssStyles().GetStyle(selector);
    if (!rule) continue;
    // Compared without case because `GetStyle` finds rules that way; an exact test would miss a
    // rule that applies itself in another case.
    bool active = std::any_of(activeClassRules_.begin(), activeClassRules_.end(),
                              [&](const std::string& s) { return equalsIgnoreCase(s, selector); });
    // If .a applies class b and .b applies class a, the second .a is found active and skipped,
    // which ends the recursion. The size limit bounds long chains that have no cycle.
    if (active || activeClassRules_.size() >= kMaxClassDepth) {
      log.warn(kLocation, "read_class.cycle.", selector);
      continue;
    }
    activeClassRules_.push_back(selector);
    bool whole = false;
    try {
      whole = readRule(*rule, "class");
    } catch (...) {
      // The selector must come off on this path too, because `readAttrs` catches the exception and
      // a leftover entry would make later uses of the class look like a cycle.
      activeClassRules_.pop_back();
      throw;
    }
    activeClassRules_.pop_back();
    // The budget is spent, so the remaining classes are not tried.
    if (!whole) return;
  }
}

void CSvgAttr::readClipPath(std::string_view value) {
  if (log.isTrace) log.start(kLocation, "read_clip_path:", value);
  std::string v = trimBlanks(value);
  std::string id;
  // At least 7 characters guarantee an id of one or more: "url(#c1)" has 8, and taking 8 - 6 = 2
  // characters from position 5 gives "c1". "url(#)" has 6 and leaves the id empty.
  if (v.size() >= 7 && CString::startsWith(v, "url(#") && v.back() == ')')
    id = v.substr(5, v.size() - 6);
  if (log.isTrace) log.trace(kLocation, "read_clip_path.", "id=" + id);
  if (id.empty()) {
    log.warn(kLocation, "read_clip_path. \"id\" not found.", id);
  } else if (!svgChildNode) {
    if (log.isDebug) log.debug(kLocation, "read_clip_path.no node.", id);
  } else if (!svgChildNode->hasNodeWithId(id)) {
    log.warn(kLocation, "clip_path : \"id\" not found.", id);
  } else {
    // A path inherited from the parent is kept, so both styles go on referring to the same object.
    if (!css.clipPath) css.clipPath = std::make_shared<gfx::Path>();
    // On just while the clip's children are read. Styles inherited from this one copy the flag, so
    // it has to be cleared afterwards, also when the reading throws.
    css.isClipSettingMode = true;
    try {
      svgChildNode->readClipPathChildren(id, *this);
    } catch (...) {
      css.isClipSettingMode = false;
      throw;
    }
    css.isClipSettingMode = false;
    // Set after a successful reading; a missing id or an exception leaves it as it was.
    css.isClipReset = true;
  }
  if (log.isTrace) log.fin(kLocation, "read_clip_path:", value);
}

// Keeps both the converted length and the plain number: at 96 dpi "48" gives a `cx` of 127 and a
// `cx_raw` of 48. The radii are stored the same way.
void CSvgAttr::readCx(std::string_view value) {
  css.cx = css.toMMM(value);
  css.cx_raw = number(value);
}

void CSvgAttr::readCy(std::string_view value) {
  css.cy = css.toMMM(value);
  css.cy_raw = number(value);
}

// Replaces the element's path data, except for an empty value, which leaves it as it is. Work is
// charged after the reading, because the number of segments is not known earlier, and the units
// left serve as the reader's limit.
void CSvgAttr::readD(std::string_view value) {
  if (log.isTrace) log.start(kLocation, "d.", value);
  if (!value.empty()) {
    // Each segment is a unit of the page's work: data past the budget is not even read.
    const int64_t left = svgChildNode ? svgChildNode->workLeft() : INT64_MAX;
    bool cut = false;
    bool outOfRange = false;
    // The limit is raised to 0 first, since a negative number cast to `size_t` would become an
    // enormous one.
    auto data = std::make_shared<CPathDataList>(CPathUtils::readPathData(
        value, css, static_cast<size_t>(std::max<int64_t>(left, 0)), &cut, &outOfRange));
    if (svgChildNode) {
      svgChildNode->spendWork("path", static_cast<int64_t>(data->size()));
      // The budget is spent now: a step of nothing logs the cut under this element's name.
      if (cut) svgChildNode->spendWork("path", 0);
    }
    // Read as 0, the coordinate would pin the outline to the page's edge.
    if (outOfRange) {
      log.warn(kLocation, "d.coordinate too large: path not drawn.");
      // The emptied list is still stored below, so data from an earlier value does not remain in
      // its place.
      data->clear();
    }
    css.PathData = std::move(data);
  }
  if (log.isTrace) log.fin(kLocation, "d.");
}

// Any other value keeps the direction inherited from the parent.
void CSvgAttr::readDirection(std::string_view value) {
  if (value == "ltr") css.textDirection = TEXT_DIRECTION_LTR;
  if (value == "rtl") css.textDirection = TEXT_DIRECTION_RTL;
}

// Every value but the exact "none" turns display on, even below a parent that has it off.
void CSvgAttr::readDisplay(std::string_view value) { css.display = value != "none"; }

void CSvgAttr::readDistance(std::string_view value) { css.distance = css.toMMM(value); }

// A non-empty value replaces the whole list; an empty one leaves it alone.
void CSvgAttr::readDx(std::string_view value) {
  if (!value.empty()) css.dx = lengthList(value);
}

void CSvgAttr::readDy(std::string_view value) {
  if (!value.empty()) css.dy = lengthList(value);
}

void CSvgAttr::readFill(std::string_view value) { readPaint(value, css.fill, "fill"); }

void CSvgAttr::readFillOpacity(std::string_view value) { css.fill.alpha = opacityAlpha(value); }

// Sets the family from the first item that gives a non-empty name. `toWindowsFontName` returns an
// unknown name unchanged, so an item wins whether or not the font is installed, and the items
// after it are not tried.
void CSvgAttr::readFontFamily(std::string_view value) {
  if (log.isTrace) log.start(kLocation, "read_font_family.");
  std::string text(value);
  for (char& c : text) {
    // Both kinds of quote become the single one that `fontFamilyItems` understands. Blanks travel
    // as "#" during the split and are turned back below, so a "#" in the original name ends up as
    // a blank too.
    if (c == '"') c = '\'';
    if (c == ' ') c = '#';
  }
  std::vector<std::string> items = fontFamilyItems(text);
  // The last resort, reached when no item before it gives a name, as with an empty value.
  items.push_back("MS-Gothic");
  for (std::string& item : items) {
    std::replace(item.begin(), item.end(), '#', ' ');
    std::string family = toWindowsFontName(item);
    if (!family.empty()) {
      css.font_family = family;
      if (log.isTrace) log.trace(kLocation, "font_family", family);
      break;
    }
  }
  if (log.isTrace) log.fin(kLocation, "read_font_family.");
}

void CSvgAttr::readFontSize(std::string_view value) {
  // An "em" here still refers to the inherited size, since `css.fontSize` is replaced after the
  // conversion: "2em" under a size of 100 gives 200. Lengths in "em" read later use the new size.
  css.fontSize = css.toMMM(value);
  if (log.isTrace) log.trace(kLocation, "font-size ", vstr(css.fontSize));
}

void CSvgAttr::readFontStretch(std::string_view value) {
  // NaN marks a text that is no number. Such a text is tried as a keyword, so "condensed" becomes
  // "0.6" and then 0.6. When neither gives a number the previous factor stays.
  double stretch = strToFloatDefault(value, std::nan(""));
  if (std::isnan(stretch))
    stretch = strToFloatDefault(CCss::convertFontStretch(value), std::nan(""));
  if (!std::isnan(stretch)) css.font_strech = stretch;
}

// Any value other than "italic" resets the style to normal, and `readFontWeight` does the same for
// anything other than "bold".
void CSvgAttr::readFontStyle(std::string_view value) {
  css.font_style = value == "italic" ? FONT_STYLE_ITALIC : FONT_STYLE_NORMAL;
}

void CSvgAttr::readFontWeight(std::string_view value) {
  css.font_weight = value == "bold" ? FONT_WEIGHT_BOLD : FONT_WEIGHT_NORMAL;
}

void CSvgAttr::readFx(std::string_view value) { css.fx = css.toMMM(value); }

void CSvgAttr::readFy(std::string_view value) { css.fy = css.toMMM(value); }

void CSvgAttr::readGradientTransform(std::string_view value) {
  // Each function is a step of the page's work; past the budget the rest is not read.
  const int64_t left = svgChildNode ? svgChildNode->workLeft() : INT64_MAX;
  bool cut = false;
  // Capped like the path data in `readD`. The functions are charged together afterwards, unlike in
  // `readTransform`, which pays for each one before reading it.
  const size_t read =
      gradTransList.setTransform(value, css, static_cast<size_t>(std::max<int64_t>(left, 0)), &cut);
  if (svgChildNode) {
    svgChildNode->spendWork("transform", static_cast<int64_t>(read));
    // The budget is spent now: a step of nothing logs the cut under this attribute's name.
    if (cut) svgChildNode->spendWork("transform", 0);
  }
}

void CSvgAttr::readGradientUnits(std::string_view value) {
  if (value == "objectBoundingBox") {
    css.gradientUnits = GRAD_UNIT_objectBoundingBox;
  } else if (value == "userSpaceOnUse") {
    css.gradientUnits = GRAD_UNITS_userSpaceOnUse;
  } else {
    log.warn(kLocation, "gradientUnits error.", value);
  }
}

void CSvgAttr::readHeight(std::string_view value) {
  // Makes a percentage refer to the full height: "50%" of 2970 gives 1485. The direction must go
  // back to X, because the other readers count on percentages of the full width.
  css.direction = DIRECTION_Y;
  css.height = css.toMMM(value);
  css.direction = DIRECTION_X;
}

void CSvgAttr::readId(std::string_view value) { css.id = std::string(value); }

void CSvgAttr::readLengthAdjust(std::string_view value) {
  if (value == "spacing") css.lengthAdjust = ADJUST_SPACING;
  if (value == "spacingAndGlyphs") css.lengthAdjust = ADJUST_SPACING_AND_GLYPHS;
}

void CSvgAttr::readLetterSpacing(std::string_view value) { css.letter_spacing = css.toMMM(value); }

void CSvgAttr::readLineIncrement(std::string_view value) {
  if (log.isTrace) log.trace(kLocation, "read_lineIncrement.", value);
  if (!value.empty()) css.lineIncrement = css.toMMM(value);
}

// Overwrites both alphas and does not multiply with `fill-opacity` or `stroke-opacity`, so the
// last one read wins: "0.5" followed by a `fill-opacity` of "1" leaves fill at 255 and stroke at
// 127.
void CSvgAttr::readOpacity(std::string_view value) {
  css.fill.alpha = css.stroke.alpha = opacityAlpha(value);
}

void CSvgAttr::readPoints(std::string_view value) {
  css.points.clear();
  StringList items = splitCommaText(value);
  // The old points are already gone, so an empty list or one with an unpaired coordinate leaves
  // the shape without vertices. Six items give three points.
  if (items.empty() || items.size() % 2 != 0) return;
  for (size_t i = 0; i + 1 < items.size(); i += 2)
    css.points.push_back({css.toMMM(items[i]), css.toMMM(items[i + 1])});
}

// A circle is kept as an ellipse with equal radii; an `rx` or `ry` read later changes one of them.
void CSvgAttr::readR(std::string_view value) {
  css.rx = css.ry = css.toMMM(value);
  css.rx_raw = css.ry_raw = number(value);
}

void CSvgAttr::readRotate(std::string_view value) { css.Rotate = number(value); }

void CSvgAttr::readRx(std::string_view value) {
  css.rx = css.toMMM(value);
  css.rx_raw = number(value);
}

void CSvgAttr::readRy(std::string_view value) {
  css.ry = css.toMMM(value);
  css.ry_raw = number(value);
}

void CSvgAttr::readSodipodiLinespacing(std::string_view value) {
  if (!value.empty()) css.sodipodi_linespacing = percentToFloat(value);
}

void CSvgAttr::readSolidColor(std::string_view value) {
  readPaint(value, css.solid_color, "solid-color");
}

void CSvgAttr::readSolidOpacity(std::string_view value) {
  css.solid_color.alpha = opacityAlpha(value);
}

void CSvgAttr::readStartAngle(std::string_view value) { css.startAngle = number(value); }

void CSvgAttr::readStroke(std::string_view value) { readPaint(value, css.stroke, "stroke"); }

void CSvgAttr::readStrokeDasharray(std::string_view value) {
  // The array has its full length, padded with zeros, whatever the text holds; the count tells how
  // many entries are in use, and 0 means a solid stroke.
  css.StrokeDashArray.assign(kMaxDashes, 0.0);
  css.StrokeDashArrayCount = 0;
  StringList items = splitCommaText(value);
  // A list needs a dash and a gap, so a single value or "none" gives a solid stroke.
  if (items.size() < 2) return;
  size_t count = std::min(items.size(), kMaxDashes);
  bool valid = true;
  bool anyAboveZero = false;
  for (size_t i = 0; i < count; ++i) {
    css.StrokeDashArray[i] = css.toMMM(items[i]);
    const std::string item = trimBlanks(items[i]);
    // `toMMM` gives 0 for an unreadable item, which would pass for a legal dash of 0. Looking at
    // the first character tells the two apart, so "5,none" is rejected.
    const bool isLength =
        !item.empty() && std::string_view("+-.0123456789").find(item[0]) != std::string_view::npos;
    // One bad entry rejects the whole list. "0,5" is drawn with a count of 2, while "5,-1" and
    // "0,0" both end with a count of 0.
    valid = valid && isLength && css.StrokeDashArray[i] >= 0;
    anyAboveZero = anyAboveZero || css.StrokeDashArray[i] > 0;
  }
  // A dash of 0 is legal (the pen turns it into a dot); a negative entry or a list of zeros
  // cannot be drawn: the stroke is solid.
  css.StrokeDashArrayCount = valid && anyAboveZero ? static_cast<int32_t>(count) : 0;
}

// An unknown keyword leaves the cap as it was; the join reader behaves alike.
void CSvgAttr::readStrokeLinecap(std::string_view value) {
  if (value == "butt") css.strokeLineCap = LINE_CAP_BUTT;
  if (value == "round") css.strokeLineCap = LINE_CAP_ROUND;
  if (value == "square") css.strokeLineCap = LINE_CAP_SQUARE;
}

void CSvgAttr::readStrokeLinejoin(std::string_view value) {
  if (value == "miter") css.StrokeLinejoin = LINE_JOIN_MITER;
  if (value == "round") css.StrokeLinejoin = LINE_JOIN_ROUND;
  if (value == "bevel") css.StrokeLinejoin = LINE_JOIN_BEVEL;
}

void CSvgAttr::readStrokeOpacity(std::string_view value) {
  css.stroke.alpha = opacityAlpha(value);
  if (log.isTrace) log.trace(kLocation, "><read_stroke_opacity.", vstr(unsigned{css.stroke.alpha}));
}

void CSvgAttr::readStrokeWidth(std::string_view value) { css.strokeWidth = css.toMMM(value); }

// An element's own style is read again through every use of it, as a rule is, and paid for the
// same way.
void CSvgAttr::readStyle(std::string_view value) { readRule(styleToList(value), "style"); }

void CSvgAttr::readSweepAngle(std::string_view value) { css.sweepAngle = number(value); }

// An unknown value keeps the anchor, which `CCss::inherit` took from the parent.
void CSvgAttr::readTextAnchor(std::string_view value) {
  if (value == "end") css.text_anchor = ANCHOR_END;
  if (value == "middle") css.text_anchor = ANCHOR_MIDDLE;
  if (value == "start") css.text_anchor = ANCHOR_START;
}

// Unlike the anchor, the decoration is reset by a value it does not know: anything else than the
// two keywords means none.
void CSvgAttr::readTextDecoration(std::string_view value) {
  css.text_decoration = value == "underline"      ? TEXT_DECORATION_UNDERLINE
                        : value == "line-through" ? TEXT_DECORATION_LINETHROUGH
                                                  : TEXT_DECORATION_NONE;
}

void CSvgAttr::readTextLength(std::string_view value) { css.textLength = css.toMMM(value); }

// Walks through the text one function at a time and passes each to `transformList` in text order.
// Reading ends at the first thing that is not a known function, at a missing bracket, after "ref",
// or when the budget is spent; the functions before that point stay applied.
void CSvgAttr::readTransform(std::string_view value) {
  if (log.isTrace) log.trace(kLocation, ">read_transform.", value);
  // The functions still to read: a view into the value that moves past each function read.
  std::string_view text = blankTrimmed(value);
  // A matrix number that is not one keeps the value of the previous matrix in the same text.
  float matrixNumbers[4] = {0, 0, 0, 0};
  // A length or a number too large to read leaves the element undrawn, not moved by 0, scaled
  // by 1 or turned by 0.
  auto length = [&](std::string_view item) {
    // After a refusal the value is still returned, so the rest of the text is read and paid for as
    // usual.
    if (css.isOutOfRange(item)) transformList.refuse();
    return css.toMMM(item);
  };
  auto numberOf = [&](std::string_view item, double fallback) {
    if (isHugeNumber(item)) transformList.refuse();
    return strToFloatDefault(item, fallback);
  };
  while (!text.empty()) {
    size_t nameLength = 0;
    TransformFunction function = transformAt(text, nameLength);
    if (function == TransformFunction::None) break;
    // Each function is a step of the page's work; past the budget the rest is not read.
    if (svgChildNode && !svgChildNode->spendWork("transform")) break;
    if (function == TransformFunction::Ref) {
      RStrArgsResult ref = readArgs(text);
      // The first argument is not used here; the second and third are the offsets. Any other
      // number of arguments moves nothing.
      if (ref.args.size() == 3) {
        float x = length(trimBlanks(ref.args[1]));
        float y = length(trimBlanks(ref.args[2]));
        if (log.isTrace) log.trace(kLocation, "ref.", vstr(x) + "," + vstr(y));
        transformList.SetTranslate(x, y);
      }
      break;  // "ref" is always the last function of a list
    }
    // The first ")" closes the function. Without one it is not applied, though its unit is already
    // spent.
    size_t close = text.find(')');
    if (close == std::string_view::npos) break;
    // For "scale(2) rotate(30)" the name takes 6 characters and the bracket is at 7, so the
    // arguments are "2" and the text moves on to "rotate(30)". `args` remains valid after that,
    // because both are views into `value`.
    const std::string_view args = text.substr(nameLength, close - nameLength);
    text = blankTrimmed(text.substr(close + 1));
    // "translate" and the polar translation: the text before the first "," (or blank) and
    // the text after it.
    auto splitPair = [&](std::string& first, std::string& second) {
      // A comma takes precedence over a blank: "10, 20" and "10 20" both give "10" and "20". With
      // neither, the whole text is the first part and the result is false.
      size_t q = args.find(',');
      if (q == std::string_view::npos) q = args.find(' ');
      if (q == std::string_view::npos) {
        first = args;
        second.clear();
        return false;
      }
      first = args.substr(0, q);
      second = trimBlanks(args.substr(q + 1));
      return true;
    };
    switch (function) {
      case TransformFunction::Scale: {
        StringList items = splitCommaText(blankTrimmed(args));
        // A factor that is not a number scales by 1.
        auto factor = [&](const std::string& item) { return single(numberOf(item, 1)); };
        float sx = 1, sy = 1;
        // One factor scales both axes and two scale them separately; any other count leaves the
        // scale at 1 by 1.
        if (items.size() == 1) sx = sy = factor(items[0]);
        if (items.size() == 2) {
          sx = factor(items[0]);
          sy = factor(items[1]);
        }
        transformList.SetScale(sx, sy);
        break;
      }
      case TransformFunction::Rotate: transformList.SetRotate(single(numberOf(args, 0))); break;
      case TransformFunction::Translate: {
        std::string first, second;
        bool pair = splitPair(first, second);
        // A missing second value counts as 0, so "translate(10)" moves along x alone.
        transformList.SetTranslate(length(first), pair ? length(second) : 0.0f);
        break;
      }
      case TransformFunction::Matrix: {
        StringList items = splitCommaText(blankTrimmed(args));
        // This leaves the switch and not the loop: the malformed matrix is skipped and the next
        // function is read.
        if (items.size() != 6) break;
        for (size_t i = 0; i < 4; ++i) {
          double v = numberOf(items[i], std::nan(""));
          // In "matrix(2,0,0,2,0,0) matrix(a,0,0,1,0,0)" the second matrix takes 2 as its first
          // number. The last two items are lengths and accept units, so they bypass this rule.
          if (!std::isnan(v)) matrixNumbers[i] = single(v);
        }
        transformList.SetMatrix(matrixNumbers[0], matrixNumbers[1], matrixNumbers[2],
                                matrixNumbers[3], length(items[4]), length(items[5]));
        break;
      }
      case TransformFunction::SkewX: transformList.SetSkewX(single(numberOf(args, 0))); break;
      case TransformFunction::SkewY: transformList.SetSkewY(single(numberOf(args, 0))); break;
      case TransformFunction::Polar: {
        std::string first, second;
        bool pair = splitPair(first, second);
        double distance = length(first);
        double angle = (pair ? numberOf(second, 0) : 0) * std::numbers::pi / 180.0;
        // The angle is in degrees, measured from the negative y axis towards positive x: a
        // distance of 100 at 0 degrees moves by (0, -100), and at 90 degrees by about (100, 0). A
        // missing angle counts as 0.
        transformList.SetTranslate(static_cast<float>(distance * std::sin(angle)),
                                   static_cast<float>(-distance * std::cos(angle)));
        break;
      }
      default: break;
    }
  }
  if (log.isTrace) log.trace(kLocation, "<read_transform.");
}

void CSvgAttr::readUnicode(std::string_view value) { css.unicode = std::string(value); }

// Everything except the exact "hidden" makes the element visible, so a child can show itself under
// a hidden parent.
void CSvgAttr::readVisibility(std::string_view value) { css.visibility = value != "hidden"; }

void CSvgAttr::readPolar(std::string_view value) { css.isPolar = isYesOrTrue(value); }

void CSvgAttr::readWidth(std::string_view value) { css.width = css.toMMM(value); }

// Both vertical keywords select top-to-bottom writing; any other value returns to horizontal, even
// when the parent is vertical.
void CSvgAttr::readWritingMode(std::string_view value) {
  css.writing_mode = value == "tb" || value == "tb-rl" ? WRITING_TB : WRITING_LR;
}

// An empty value keeps the positions inherited from the parent, whereas a non-empty one replaces
// all of them. `readY` follows the same rule.
void CSvgAttr::readX(std::string_view value) {
  if (!value.empty()) css.x = lengthList(value);
}

// Stores the converted length and, beside it, the value as read by `percentToFloat`; `readCx` uses
// `number` for its raw value instead. The other three end coordinates follow this pattern.
void CSvgAttr::readX1(std::string_view value) {
  css.x1 = css.toMMM(value);
  css.x1_raw = percentToFloat(value);
}

void CSvgAttr::readX2(std::string_view value) {
  css.x2 = css.toMMM(value);
  css.x2_raw = percentToFloat(value);
}

void CSvgAttr::readY(std::string_view value) {
  if (!value.empty()) css.y = lengthList(value);
}

void CSvgAttr::readY1(std::string_view value) {
  css.y1 = css.toMMM(value);
  css.y1_raw = percentToFloat(value);
}

// A later value replaces the length and the raw value together, so the two describe the same text.
void CSvgAttr::readY2(std::string_view value) {
  css.y2 = css.toMMM(value);
  css.y2_raw = percentToFloat(value);
}

}  // namespace vy
