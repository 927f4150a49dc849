#pragma once
// The XML document component: a DOM with the behaviour the document readers expect.
// Qualified names are kept as written (prefix included), attributes stay in document order with
// the namespace declarations among them, comments and CDATA sections are kept, text nodes that
// hold only white space are dropped, and no DTD or external entity is ever loaded.
//
// Nodes are handles: they share the document they belong to, so a node stays valid as long as
// someone holds it, even after the XmlDocument it came from is gone.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
struct xml_node_struct;
class xml_document;
}  // namespace pugi

namespace vy {

// The DOM node type numbers.
enum class XmlNodeType {
  None = 0,
  Element = 1,
  Text = 3,
  CData = 4,
  ProcessingInstruction = 7,
  Comment = 8,
  Document = 9,
  DocumentType = 10,
};

struct XmlAttribute {
  std::string name;
  std::string value;
};

class XmlNode {
 public:
  XmlNode() = default;

  bool isNull() const { return node_ == nullptr; }
  explicit operator bool() const { return node_ != nullptr; }
  bool operator==(const XmlNode& other) const { return node_ == other.node_; }

  XmlNodeType nodeType() const;
  // An element's qualified name; "#text", "#cdata-section", "#comment", "#document" for the
  // other kinds; a processing instruction's target.
  std::string nodeName() const;
  // The text of a text, CDATA, comment or processing-instruction node; empty for elements.
  std::string nodeValue() const;
  // Replaces the text of a text, CDATA or comment node; ignored on other kinds.
  void setNodeValue(std::string_view value);
  // The concatenated text of every text and CDATA node below this one.
  std::string textContent() const;
  // Replaces every child of an element by one text node (no node when the text is empty).
  void setTextContent(std::string_view text);

  XmlNode parentNode() const;
  XmlNode firstChild() const;
  XmlNode nextSibling() const;
  std::vector<XmlNode> childNodes() const;
  bool hasChildNodes() const;
  size_t childCount() const;

  std::vector<XmlAttribute> attributes() const;
  size_t attributeCount() const;
  bool hasAttribute(std::string_view name) const;
  // The value of the attribute named exactly `name`; no value when it is absent.
  std::optional<std::string> getAttribute(std::string_view name) const;
  // Sets the value of the attribute, appending it when the element has none of that name.
  void setAttribute(std::string_view name, std::string_view value);
  // Sets each attribute as `setAttribute` would, in order, in one pass over the element's
  // attributes: many of them cost what reading the element's attributes once costs.
  void setAttributes(const std::vector<XmlAttribute>& values);
  void removeAttribute(std::string_view name);

  // Replaces this node in its parent's child list by a deep copy of `source` (which may
  // belong to another document) and returns the copy; a null node when this node has no
  // parent or either node is null (nothing changes then).
  XmlNode replaceWithCopy(const XmlNode& source);

  // A page of a document file whose content was read when first asked for (see
  // `XmlDocument::loadFile`) gives its content up, to be read again when next asked for; other
  // nodes are left alone. The content is freed with the last node below the page handed out;
  // such nodes no longer belong to the page and must not be used to change it.
  void unloadContent();

  // The node and everything below it as XML text.
  std::string xml() const;

 private:
  friend class XmlDocument;
  XmlNode(std::shared_ptr<pugi::xml_document> owner, pugi::xml_node_struct* node)
      : owner_(std::move(owner)), node_(node) {}
  XmlNode wrap(pugi::xml_node_struct* node) const;
  // The node whose children are this node's: a page's content once read, else this node.
  XmlNode childHolder() const;

  std::shared_ptr<pugi::xml_document> owner_;
  pugi::xml_node_struct* node_ = nullptr;
};

// What reading a document file may cost, in work units, counted from its text as it is read,
// before any of its tree is built: a file that passes a limit is refused there, its tree never
// made. What the document holds while it lives (every node and byte outside the contents of its
// pages) costs the most; the contents of pages, read again one page at a time when they are
// drawn, cost little, but each page's content is held whole while it is read and is bounded
// alone (its nodes and bytes against `pageUnits`).
struct XmlReadLimits {
  int64_t units = INT64_MAX;      // the whole reading
  const char* unitsSetting = "";  // named in the refusal
  int64_t pageUnits = INT64_MAX;  // the content of one page
  const char* pageSetting = "";
};

class XmlDocument {
 public:
  // The units reading costs (XmlReadLimits): a node held with the document one, and one per 16
  // of its bytes; in the contents of pages one per 16 nodes and one per 1024 bytes. A page's
  // content is measured against its own limit at one per four nodes and one per 128 bytes.
  static constexpr int64_t kHeldBytesPerUnit = 16;
  // A page element costs this much more: the slot that finds its content and the page's entry
  // in the document model.
  static constexpr int64_t kPageUnits = 3;
  static constexpr int64_t kPageNodesPerUnit = 16;
  static constexpr int64_t kPageBytesPerUnit = 1024;
  static constexpr int64_t kPageLimitNodesPerUnit = 4;
  static constexpr int64_t kPageLimitBytesPerUnit = 128;

  // An empty document.
  XmlDocument();

  // Loads a file or a text, replacing what the document held. A document whose XML
  // declaration names an encoding other than UTF-8 is converted to UTF-8 first ("Shift_JIS"
  // and its aliases read as code page 932); bytes that are not valid in the encoding become
  // "?" (or U+FFFD in UTF-8). On failure the document is empty and parseError() tells why.
  // A UTF-8 file's pages (the "page" elements of its root element) are checked when it loads
  // and read only when their content is first asked for, from the file, which stays open while
  // the document lives: a document of many pages is not held whole. Each page's content is
  // then parsed where it is held and given up whole (`XmlNode::unloadContent`).
  // Reading such a document may change it, so two threads reading it at once need a lock.
  // `limits` bound what reading the file may cost; the units it cost are then `readWork()`. A
  // file past them is refused with a parse error that names the setting; so is the rest of a
  // file once the process has reached its CPU time cap (ViewerCaps.h).
  bool loadFile(const std::string& path, const XmlReadLimits& limits = {});
  bool loadXml(std::string_view text);
  const std::string& parseError() const { return parseError_; }
  // What reading the file cost (`loadFile`); 0 for a text.
  int64_t readWork() const { return readWork_; }

  // The document node: its children are the top-level nodes (comments, the root element...).
  XmlNode documentNode() const;
  // The root element; null when the document has none.
  XmlNode documentElement() const;

  // The whole document as UTF-8 XML text.
  std::string xml() const;

 private:
  bool load(std::string&& text);

  std::shared_ptr<pugi::xml_document> doc_;
  std::string parseError_;
  int64_t readWork_ = 0;
};

// For log lines: "null" for no node; otherwise name "/" "/hasChild:" true or false "/attrs:"
// and the number of attributes, then "/" and the number of children when there are any.
std::string vstr(const XmlNode& node);

}  // namespace vy
