#include "XmlDocument.h"

#include <cstdio>
#include <iconv.h>
#include <pugixml.hpp>

#include "Codepage.h"
#include "LocalFile.h"

namespace vy {

namespace {

// Comments and processing instructions are kept; no DOCTYPE node is made and nothing of a DTD
// is read, so only the predefined and numeric character references are expanded.
constexpr unsigned parseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;

pugi::xml_node handle(pugi::xml_node_struct* node) { return pugi::xml_node(node); }

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lowerAscii(c);
  return out;
}

// The value of encoding="..." in a leading XML declaration; empty when there is none.
std::string declaredEncoding(std::string_view text) {
  if (text.substr(0, 5) != "<?xml") return {};
  size_t end = text.find("?>");
  if (end == std::string_view::npos) return {};
  std::string_view declaration = text.substr(0, end);
  size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return {};
  at = declaration.find_first_of("\"'", at);
  if (at == std::string_view::npos) return {};
  size_t close = declaration.find(declaration[at], at + 1);
  if (close == std::string_view::npos) return {};
  return std::string(declaration.substr(at + 1, close - at - 1));
}

// The iconv name for a declared encoding; empty for UTF-8.
std::string iconvName(const std::string& declared) {
  std::string name = lowerText(declared);
  if (name.empty() || name == "utf-8" || name == "utf8") return {};
  // "SHIFT_JIS" in iconv maps 0x5C to the yen sign; documents mean the Windows code page.
  for (const char* alias : {"shift_jis", "shift-jis", "sjis", "x-sjis", "ms_kanji", "csshiftjis",
                            "windows-31j", "cp932", "ms932"})
    if (name == alias) return "CP932";
  return declared;
}

bool iconvKnows(const std::string& name) {
  iconv_t cd = iconv_open("UTF-8", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  return true;
}

// The document as UTF-8 text, or an error message.
bool toUtf8(std::string_view bytes, std::string& out, std::string& error) {
  auto starts = [&](std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; };
  std::string from;
  if (starts("\xEF\xBB\xBF")) {
    bytes.remove_prefix(3);
  } else if (starts("\xFF\xFE") || starts("\xFE\xFF")) {
    from = "UTF-16";
  } else if (starts(std::string_view("<\0?\0", 4))) {
    from = "UTF-16LE";
  } else if (starts(std::string_view("\0<\0?", 4))) {
    from = "UTF-16BE";
  } else {
    from = iconvName(declaredEncoding(bytes));
  }
  if (from.empty()) {
    out = sanitizeUtf8(bytes);
    return true;
  }
  if (!iconvKnows(from)) {
    error = "unsupported encoding: " + from;
    return false;
  }
  out = sanitizeUtf8(convertEncoding(bytes, from.c_str(), "UTF-8"));
  return true;
}

struct StringWriter : pugi::xml_writer {
  std::string text;
  void write(const void* data, size_t size) override {
    text.append(static_cast<const char*>(data), size);
  }
};

void collectText(pugi::xml_node node, std::string& out) {
  for (pugi::xml_node child : node.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) out += child.value();
    else if (child.type() == pugi::node_element) collectText(child, out);
  }
}

}  // namespace

XmlNode XmlNode::wrap(pugi::xml_node_struct* node) const {
  return node ? XmlNode(owner_, node) : XmlNode();
}

XmlNodeType XmlNode::nodeType() const {
  switch (handle(node_).type()) {
    case pugi::node_element: return XmlNodeType::Element;
    case pugi::node_pcdata: return XmlNodeType::Text;
    case pugi::node_cdata: return XmlNodeType::CData;
    case pugi::node_pi: return XmlNodeType::ProcessingInstruction;
    case pugi::node_comment: return XmlNodeType::Comment;
    case pugi::node_document: return XmlNodeType::Document;
    case pugi::node_doctype: return XmlNodeType::DocumentType;
    default: return XmlNodeType::None;
  }
}

std::string XmlNode::nodeName() const {
  pugi::xml_node n = handle(node_);
  switch (n.type()) {
    case pugi::node_element:
    case pugi::node_pi: return n.name();
    case pugi::node_pcdata: return "#text";
    case pugi::node_cdata: return "#cdata-section";
    case pugi::node_comment: return "#comment";
    case pugi::node_document: return "#document";
    default: return {};
  }
}

std::string XmlNode::nodeValue() const {
  pugi::xml_node n = handle(node_);
  switch (n.type()) {
    case pugi::node_pcdata:
    case pugi::node_cdata:
    case pugi::node_comment:
    case pugi::node_pi: return n.value();
    default: return {};
  }
}

void XmlNode::setNodeValue(std::string_view value) {
  pugi::xml_node n = handle(node_);
  switch (n.type()) {
    case pugi::node_pcdata:
    case pugi::node_cdata:
    case pugi::node_comment:
    case pugi::node_pi: n.set_value(std::string(value).c_str()); break;
    default: break;
  }
}

std::string XmlNode::textContent() const {
  pugi::xml_node n = handle(node_);
  if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) return n.value();
  std::string text;
  collectText(n, text);
  return text;
}

void XmlNode::setTextContent(std::string_view text) {
  pugi::xml_node n = handle(node_);
  if (n.type() != pugi::node_element) {
    setNodeValue(text);
    return;
  }
  while (n.first_child()) n.remove_child(n.first_child());
  if (!text.empty()) n.append_child(pugi::node_pcdata).set_value(std::string(text).c_str());
}

XmlNode XmlNode::parentNode() const { return wrap(handle(node_).parent().internal_object()); }
XmlNode XmlNode::firstChild() const { return wrap(handle(node_).first_child().internal_object()); }
XmlNode XmlNode::nextSibling() const {
  return wrap(handle(node_).next_sibling().internal_object());
}

std::vector<XmlNode> XmlNode::childNodes() const {
  std::vector<XmlNode> nodes;
  for (pugi::xml_node child : handle(node_).children())
    nodes.push_back(wrap(child.internal_object()));
  return nodes;
}

bool XmlNode::hasChildNodes() const { return bool(handle(node_).first_child()); }

size_t XmlNode::childCount() const {
  size_t count = 0;
  for ([[maybe_unused]] pugi::xml_node child : handle(node_).children()) ++count;
  return count;
}

std::vector<XmlAttribute> XmlNode::attributes() const {
  std::vector<XmlAttribute> list;
  for (pugi::xml_attribute a : handle(node_).attributes()) list.push_back({a.name(), a.value()});
  return list;
}

size_t XmlNode::attributeCount() const {
  size_t count = 0;
  for ([[maybe_unused]] pugi::xml_attribute a : handle(node_).attributes()) ++count;
  return count;
}

bool XmlNode::hasAttribute(std::string_view name) const {
  return bool(handle(node_).attribute(std::string(name).c_str()));
}

std::optional<std::string> XmlNode::getAttribute(std::string_view name) const {
  pugi::xml_attribute a = handle(node_).attribute(std::string(name).c_str());
  if (!a) return std::nullopt;
  return std::string(a.value());
}

void XmlNode::setAttribute(std::string_view name, std::string_view value) {
  pugi::xml_node n = handle(node_);
  if (n.type() != pugi::node_element) return;
  std::string key(name);
  pugi::xml_attribute a = n.attribute(key.c_str());
  if (!a) a = n.append_attribute(key.c_str());
  a.set_value(std::string(value).c_str());
}

void XmlNode::removeAttribute(std::string_view name) {
  handle(node_).remove_attribute(std::string(name).c_str());
}

XmlNode XmlNode::replaceWithCopy(const XmlNode& source) {
  if (!node_ || !source.node_) return XmlNode();
  pugi::xml_node self = handle(node_);
  pugi::xml_node parent = self.parent();
  if (!parent) return XmlNode();
  pugi::xml_node copy = parent.insert_copy_before(handle(source.node_), self);
  if (!copy) return XmlNode();
  parent.remove_child(self);
  XmlNode result = wrap(copy.internal_object());
  node_ = nullptr;
  return result;
}

std::string XmlNode::xml() const {
  if (!node_) return {};
  StringWriter writer;
  handle(node_).print(writer, "", pugi::format_raw);
  return writer.text;
}

XmlDocument::XmlDocument() : doc_(std::make_shared<pugi::xml_document>()) {}

namespace {

// A document parsed in place: its names and texts point into the UTF-8 text it was read from,
// which it keeps, so that a large document is not held twice while it is read.
struct TextAndDocument {
  std::string text;
  pugi::xml_document doc;
};

}  // namespace

bool XmlDocument::loadFile(const std::string& path) {
  std::string bytes;
  std::string error;
  if (!readLocalFile(path, bytes, error)) {
    doc_ = std::make_shared<pugi::xml_document>();
    parseError_ = "cannot read " + path + ": " + error;
    return false;
  }
  return load(std::move(bytes));
}

bool XmlDocument::loadXml(std::string_view text) { return load(std::string(text)); }

bool XmlDocument::load(std::string&& text) {
  // A fresh document: nodes handed out earlier keep the old one alive and unchanged.
  doc_ = std::make_shared<pugi::xml_document>();
  parseError_.clear();
  auto owned = std::make_shared<TextAndDocument>();
  if (!toUtf8(text, owned->text, parseError_)) return false;
  std::string().swap(text);
  pugi::xml_parse_result result = owned->doc.load_buffer_inplace(
      owned->text.data(), owned->text.size(), parseOptions, pugi::encoding_utf8);
  if (!result) {
    parseError_ = std::string(result.description()) + " at offset " + std::to_string(result.offset);
    return false;
  }
  doc_ = std::shared_ptr<pugi::xml_document>(owned, &owned->doc);
  return true;
}

XmlNode XmlDocument::documentNode() const { return XmlNode(doc_, doc_->internal_object()); }

XmlNode XmlDocument::documentElement() const {
  pugi::xml_node root = doc_->document_element();
  return root ? XmlNode(doc_, root.internal_object()) : XmlNode();
}

std::string XmlDocument::xml() const {
  StringWriter writer;
  doc_->save(writer, "", pugi::format_raw);
  return writer.text;
}

std::string vstr(const XmlNode& node) {
  if (node.isNull()) return "null";
  bool hasChild = node.hasChildNodes();
  std::string text = node.nodeName() + "//hasChild:" + (hasChild ? "true" : "false") +
                     "/attrs:" + std::to_string(node.attributeCount());
  if (hasChild) text += "/" + std::to_string(node.childCount());
  return text;
}

}  // namespace vy
