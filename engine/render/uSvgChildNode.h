#pragma once
// The drawing node of one svg block: draws the block's drawing elements into a graphics. For
// every element it computes the style (element rule, query updates, attributes, id rule),
// sets the graphics' transform and clip, and hands the element to its handler. It keeps the
// block's registries: elements by id, paints by id, SVG fonts by family, and the style sheet;
// so ids, paints, fonts and rules are local to one block.
//
// Usage (the page renderer, one node per svg block):
//   CSvgChildNode node(bookIndex, &viewerContext);
//   node.query = pageQuery;                           // optional
//   node.setSvgEditor(SVG_EDITOR_INKSCAPE);           // blocks saved by Inkscape
//   node.attr().css.fullWidth = frame.width; ...      // the block's root style
//   gfx::Recording block(frame);
//   { gfx::Graphics g(block); g.setAntialias(true); node.readNodes(svgElement, g); }
//   pageGraphics.drawRecording(block, box);
//
// Each element kind is drawn by its handler in render/elements/, found by element name in the
// `ElementRegistry`; handlers use the public interface below.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Brush.h"
#include "Graphics.h"
#include "Image.h"
#include "Path.h"
#include "Pen.h"
#include "XmlDocument.h"
#include "uCssStyleParser.h"
#include "uSvgAttr.h"

namespace vy {

class CViewerContext;
class CNodeFont;
class CQueryNode;

enum EnumSvgEditor { SVG_EDITOR_DEFAULT, SVG_EDITOR_INKSCAPE };

// An element's id: its "id" attribute, or without one its "xml:id".
std::string elementId(const XmlNode& node);
// The element's attributes in document order, for the attribute reader.
CSvgAttr::AttrList attributeList(const XmlNode& node);

// A paint filed under its id.
struct TColorDefs {
  XmlNode Node;
  RSvgColor color;
};

class CSvgChildNode : public CSvgAttrHost {
 public:
  // Nested elements, uses and clip paths deeper than this are skipped with a warning.
  static constexpr int maxDepth = 100;

  // `book` is the open document's index, handed to patterns; `context` (not owned, may be
  // null) tells whether the run is closing and whether the block comes from Inkscape.
  explicit CSvgChildNode(int book, CViewerContext* context = nullptr);
  ~CSvgChildNode() override;
  CSvgChildNode(const CSvgChildNode&) = delete;
  CSvgChildNode& operator=(const CSvgChildNode&) = delete;

  // Draws every child of parentNode into the graphics (not owned; kept for the block). An svg
  // element's own presentation attributes and style are read first, into the root set: its
  // children inherit them as a g's children inherit the g's.
  void readNodes(const XmlNode& parentNode, gfx::Graphics& graphics);
  // Computes the style of one node under the current attribute set and draws it.
  void readNode(const XmlNode& node);

  // Fills and strokes one path with the style of `attr`, or adds it to the clip path being
  // collected. The dash fix of `createPen` stays in the style.
  void writePath(const gfx::Path& path, CSvgAttr& attr);
  // True when a shape of this style may be drawn from a recording of it filled in the solid
  // fill colour (it is drawn, filled in a solid colour, not stroked, and no clip is being
  // collected); otherwise it must go through `writePath`.
  bool canStampFill(const CSvgAttr& attr) const;
  // True while shapes of this style add to a clip path instead of drawing.
  bool collectsClip(const CSvgAttr& attr) const {
    return attr.css.isClipSettingMode || clipCollecting_ > 0;
  }
  // The brush for the fill over the path's bounds; null when the paint has no brush.
  std::unique_ptr<gfx::Brush> createBrush(const CSvgAttr& attr, const gfx::Rect& bounds);
  gfx::Pen createPen(CSvgAttr& attr);

  // The current attribute set: before and after drawing, the block's root set.
  CSvgAttr& attr() { return *attr_; }
  gfx::Graphics* graphics() const { return gra; }
  const CViewerContext* book() const { return context_; }

  void setSvgEditor(EnumSvgEditor v) { svgEditor = v; }
  EnumSvgEditor getSvgEditor() const { return svgEditor; }

  // Element registry: ids compared exactly, the first filing of an id wins. Each filing is a
  // unit of the page's work; past the budget nothing more is filed.
  void SetDefsList(const std::string& id, const XmlNode& Node);
  // The element filed under id, one leading "#" removed; null when empty or not filed.
  XmlNode getNodeFromID(std::string_view id) const;
  // Paint registry, filed as the element registry is. `server` keeps the gradient or pattern
  // object that the paint refers to alive as long as this node, whether or not the id was
  // taken.
  void setColorDefsList(const std::string& id, const XmlNode& Node, const RSvgColor& color,
                        std::shared_ptr<const void> server = {});
  // The paint filed under id; none (logged) when nothing is filed under it.
  void read_defs_color(const std::string& id, RSvgColor& svgColor);
  // A gradient or pattern paint of that kind as it is filed, before its object is set.
  static RSvgColor paintServerColor(EnumSvgColorStatus status);

  // SVG fonts: families compared without regard to case, the first match wins.
  void addFont(const std::string& family, std::shared_ptr<CNodeFont> font);
  CNodeFont* getFont(std::string_view font_family) const;

  // CSvgAttrHost
  const TCssStyleParser& cssStyles() const override { return cssStyles_; }
  void toColor(std::string_view value, RSvgColor& paint) override;
  bool hasNodeWithId(std::string_view id) override;
  void readClipPathChildren(std::string_view id, CSvgAttr& attr) override;
  bool spendWork(const char* what, int64_t units = 1) override;
  int64_t workLeft() const override;

  int b = 0;
  // The page's query updates; not owned.
  CQueryNode* query = nullptr;

  // For element handlers.
  // Draws the children under attribute sets inherited from the current one.
  void readChildren(const XmlNode& parentNode);
  void readChild(const XmlNode& child);
  // Fills and strokes the path with the current style.
  void paint(const gfx::Path& path);
  // Starts reading a referenced node; false (logged) for a cycle or too deep a nesting. Each
  // successful call is paired with `leaveReference`.
  bool enterReference(const XmlNode& node, const char* what);
  void leaveReference() { activeRefs_.pop_back(); }
  // Adds the rules of a style-sheet text to the block's sheet. Each rule read is work of the
  // page (a "style" element may be read again through every use of it); past the budget the
  // rest of the text is not read.
  void addStyleSheet(std::string_view text);
  CViewerContext* viewerContext() const { return context_; }
  // Writes the query updates filed under the node's id into the node and its children.
  void applyQuery(const XmlNode& node);
  // False, with one warning for the element, when a shape of these bounds lies under the current
  // transform where the drawing layer cannot place it (it would be pinned to the page's edge):
  // the caller leaves it undrawn.
  bool reaches(const gfx::Rect& bounds);
  // Pictures of "data:" references already decoded in this block, by reference text.
  std::unordered_map<std::string, gfx::Image>& dataImages() { return dataImages_; }

 private:
  bool isClosing() const;
  void applyRule(const StringList* rule, const char* which);

  CViewerContext* context_ = nullptr;
  CSvgAttr rootAttr_;
  CSvgAttr* attr_ = &rootAttr_;
  gfx::Graphics* gra = nullptr;
  EnumSvgEditor svgEditor = SVG_EDITOR_DEFAULT;
  std::unordered_map<std::string, XmlNode> DefsList;
  std::unordered_map<std::string, TColorDefs> ColorDefsList;
  std::vector<std::shared_ptr<const void>> paintServers_;
  std::vector<std::pair<std::string, std::shared_ptr<CNodeFont>>> font;
  TCssStyleParser cssStyles_;
  // Elements being drawn through a reference (use targets, clip elements), to cut cycles.
  std::vector<XmlNode> activeRefs_;
  // Pictures of "data:" references already decoded in this block, by reference text.
  std::unordered_map<std::string, gfx::Image> dataImages_;
  int depth_ = 0;
  int clipCollecting_ = 0;
  // The element being drawn has had its warning for a shape out of reach.
  bool reachWarned_ = false;
};

}  // namespace vy
