#include "XmlDocument.h"

#include <cstdio>
#include <iconv.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <unordered_map>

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

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The iconv name of the encoding the document's start says it is in; empty for UTF-8.
std::string sourceEncoding(std::string_view text) {
  if (text.starts_with(kUtf8Bom)) return {};
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) return "UTF-16";
  if (text.starts_with(std::string_view("<\0?\0", 4))) return "UTF-16LE";
  if (text.starts_with(std::string_view("\0<\0?", 4))) return "UTF-16BE";
  return iconvName(declaredEncoding(text));
}

// The document as UTF-8 text, in place; false with an error message.
bool toUtf8(std::string& text, std::string& error) {
  const std::string from = sourceEncoding(text);
  if (from.empty()) {
    if (text.starts_with(kUtf8Bom)) text.erase(0, kUtf8Bom.size());
    sanitizeUtf8InPlace(text);
    return true;
  }
  if (!iconvKnows(from)) {
    error = "unsupported encoding: " + from;
    return false;
  }
  text = sanitizeUtf8(convertEncoding(text, from.c_str(), "UTF-8"));
  return true;
}

// Appends the text with each invalid UTF-8 sequence as U+FFFD.
void appendSanitized(std::string& out, std::string_view text) {
  const size_t at = out.size();
  out.append(text);
  if (std::any_of(text.begin(), text.end(), [](char c) { return c & 0x80; })) {
    std::string tail = out.substr(at);
    sanitizeUtf8InPlace(tail);
    out.replace(at, std::string::npos, tail);
  }
}

// Attribute values at least this long (pictures as data: addresses, mostly) are kept once per
// distinct text beside the document: a document that repeats a picture on each of its pages
// holds it once. The value in the parsed text is then this one mark character.
constexpr size_t kShareFrom = 1024;
constexpr char kSharedMark = '\x01';
// The document file is read in pieces of this size.
constexpr size_t kReadPiece = size_t{1} << 20;

struct StringWriter : pugi::xml_writer {
  std::string text;
  void write(const void* data, size_t size) override {
    text.append(static_cast<const char*>(data), size);
  }
};

// A document parsed in place: its names and texts point into the UTF-8 text it was read from,
// which it keeps, so that a large document is not held twice while it is read. Every document
// is one of these, so a node's owner leads to the shared values.
struct XmlStore : pugi::xml_document {
  std::string text;
  // The long attribute values, each distinct text once, and the marks in `text` standing for
  // them.
  std::vector<std::string> sharedValues;
  std::unordered_map<const char*, uint32_t> sharedAt;
  // Pages read when first asked for: the file, left open, and where each page's content lies
  // in it; pages read and not yet put back are kept apart.
  struct Range {
    uint64_t from = 0, to = 0;
  };
  int file = -1;
  mutable std::unordered_map<pugi::xml_node_struct*, Range> deferred;
  mutable std::unordered_map<pugi::xml_node_struct*, Range> expanded;

  XmlStore() = default;
  XmlStore(const XmlStore&) = delete;
  XmlStore& operator=(const XmlStore&) = delete;
  ~XmlStore() {
    if (file >= 0) ::close(file);
  }

  // The value a mark stands for; null for any other value (a value set later, or a document's
  // own "&#1;").
  const std::string* shared(const char* value) const {
    if (value[0] != kSharedMark || value[1] != '\0' || sharedAt.empty()) return nullptr;
    auto it = sharedAt.find(value);
    return it == sharedAt.end() ? nullptr : &sharedValues[it->second];
  }
};

const XmlStore& store(const std::shared_ptr<pugi::xml_document>& owner) {
  return static_cast<const XmlStore&>(*owner);
}

std::string attributeValue(const std::shared_ptr<pugi::xml_document>& owner,
                           pugi::xml_attribute a) {
  const char* value = a.value();
  if (const std::string* s = store(owner).shared(value)) return *s;
  return value;
}

// Moves every long attribute value that the parser would take as written (no reference, no
// white space that it converts) out of the text, leaving a mark; the store keeps the values and
// the sharer the offsets of the marks. A light scan: comments, CDATA sections, processing
// instructions and the DOCTYPE are passed over whole, and only quoted text inside a tag is a
// value. Whatever it cannot follow it leaves as written, for the parser to read or refuse.
//
// The document goes through in pieces as it is read, so that it is never held whole beside its
// shorter copy: `feed` appends to the store's text the part of what it is given that ends with
// a whole construct, and says how long that part is; the rest comes again with the next piece.
// Given `last`, it takes everything.
class ValueSharer {
 public:
  explicit ValueSharer(XmlStore& store) : store_(store) {}

  // `base`: where the text given starts in the file.
  size_t feed(std::string_view text, bool last, uint64_t base = 0);
  const std::vector<std::pair<size_t, uint32_t>>& marks() const { return marks_; }

  // The content of each "page" element of the root element is passed over instead of kept:
  // only its place in the file is noted (in document order; none for an empty-element tag),
  // for the page to be read when it is first asked for.
  void deferPages() { deferring_ = true; }
  struct PageContent {
    bool deferred = false;
    uint64_t from = 0, to = 0;
  };
  const std::vector<PageContent>& pages() const { return pages_; }

 private:
  static constexpr size_t npos = std::string_view::npos;
  // Where the tag opened at `open` ends (after its ">"), moving its long values out; npos when
  // it runs past the text and more is to come.
  size_t tag(std::string_view text, size_t open, bool last);

  // Keeps the depth of elements and passes over page contents.
  void counted(std::string_view text, size_t open, size_t end, uint64_t base);

  XmlStore& store_;
  std::vector<std::pair<size_t, uint32_t>> marks_;
  std::unordered_map<std::string_view, uint32_t> known_;
  size_t copied_ = 0;  // the text before this offset is in the store's text
  bool deferring_ = false;
  bool skipping_ = false;  // inside a page's content
  int depth_ = 0;          // open elements
  std::vector<PageContent> pages_;
};

void ValueSharer::counted(std::string_view text, size_t open, size_t end, uint64_t base) {
  if (!deferring_ || end < open + 2) return;
  if (text[open + 1] == '/') {
    if (--depth_ == 1 && skipping_) {
      skipping_ = false;
      pages_.back().to = base + open;
      copied_ = open;
    }
    return;
  }
  const bool empty = text[end - 2] == '/';
  const std::string_view name = text.substr(open + 1, 5);
  const bool page = depth_ == 1 && name.size() == 5 && name.substr(0, 4) == "page" &&
                    (name[4] == '>' || name[4] == '/' || name[4] == ' ' || name[4] == '\t' ||
                     name[4] == '\r' || name[4] == '\n');
  if (page && !skipping_) {
    pages_.push_back({!empty, base + end, base + end});
    if (!empty) {
      appendSanitized(store_.text, text.substr(copied_, end - copied_));
      copied_ = end;
      skipping_ = true;
    }
  }
  if (!empty) ++depth_;
}

size_t ValueSharer::feed(std::string_view text, bool last, uint64_t base) {
  const size_t n = text.size();
  copied_ = 0;
  // After the construct's end marker, or at the end of the text when it is the last piece;
  // npos when more is to come.
  auto skipPast = [&](size_t from, std::string_view end) {
    const size_t at = text.find(end, from);
    return at != npos ? at + end.size() : last ? n : npos;
  };
  auto startsAt = [&](size_t at, std::string_view prefix) {
    return text.substr(at, prefix.size()) == prefix;
  };
  size_t scan = 0;
  while (scan < n) {
    const size_t open = text.find('<', scan);
    if (open == npos) {
      // Text after the last construct waits for the next piece: a character may be cut.
      if (last) scan = n;
      break;
    }
    size_t end;
    if (!last && n - open < 9) {
      end = npos;  // not yet known which construct opens here
    } else if (startsAt(open, "<!--")) {
      end = skipPast(open + 4, "-->");
    } else if (startsAt(open, "<![CDATA[")) {
      end = skipPast(open + 9, "]]>");
    } else if (startsAt(open, "<?")) {
      end = skipPast(open + 2, "?>");
    } else if (startsAt(open, "<!")) {
      // A DOCTYPE: its internal subset, when it has one, runs to "]".
      const size_t gt = text.find('>', open);
      if (gt == npos && !last) {
        end = npos;
      } else {
        const size_t close = std::min(gt, n);
        const size_t subset = text.substr(open, close - open).find('[');
        end = subset != npos ? skipPast(open + subset, "]") : close;
        if (end != npos) end = end >= n ? n : skipPast(end, ">");
      }
    } else {
      end = tag(text, open, last);
      if (end != npos) counted(text, open, end, base);
    }
    if (end == npos) {
      scan = open;
      break;
    }
    scan = end;
  }
  if (!skipping_) appendSanitized(store_.text, text.substr(copied_, scan - copied_));
  return scan;
}

size_t ValueSharer::tag(std::string_view text, size_t open, bool last) {
  const size_t n = text.size();
  // The tag's end, passing over quoted values; n when it runs past the text.
  auto walk = [&](auto&& onValue) {
    size_t at = open + 1;
    while (at < n && text[at] != '>') {
      if (text[at] != '"' && text[at] != '\'') {
        ++at;
        continue;
      }
      const size_t close = text.find(text[at], at + 1);
      if (close == npos) return n;
      onValue(at, close);
      at = close + 1;
    }
    return at;
  };
  if (!last && walk([](size_t, size_t) {}) >= n) return npos;
  const size_t at = walk([&](size_t quote, size_t close) {
    const size_t length = close - quote - 1;
    if (skipping_ || length < kShareFrom ||
        text.substr(quote + 1, length).find_first_of("&\t\r\n<") != npos)
      return;
    std::string& out = store_.text;
    appendSanitized(out, text.substr(copied_, quote + 1 - copied_));
    const std::string_view value = text.substr(quote + 1, length);
    auto found = known_.find(value);
    uint32_t index;
    if (found != known_.end()) {
      index = found->second;
    } else {
      index = static_cast<uint32_t>(store_.sharedValues.size());
      // A long value's characters stay where they are when the list grows.
      std::string& kept = store_.sharedValues.emplace_back();
      appendSanitized(kept, value);
      known_.emplace(value == kept ? std::string_view(kept) : value, index);
    }
    marks_.emplace_back(out.size(), index);
    out += kSharedMark;
    copied_ = close;
  });
  return at >= n ? n : at + 1;
}

// Parses the store's text where it lies; false with the parser's reason.
bool parseInPlace(XmlStore& store, const std::vector<std::pair<size_t, uint32_t>>& marks,
                  std::string& error, unsigned options = parseOptions) {
  pugi::xml_parse_result result =
      store.load_buffer_inplace(store.text.data(), store.text.size(), options, pugi::encoding_utf8);
  if (!result) {
    error = std::string(result.description()) + " at offset " + std::to_string(result.offset);
    return false;
  }
  for (const auto& [offset, index] : marks) store.sharedAt.emplace(&store.text[offset], index);
  return true;
}

// Writes the values that marks stand for into the attributes of `target` and everything below
// it, a copy of `source` (or `source` itself), so that the text written for them, or a copy in
// another document, holds them. Walked without recursion: documents may nest very deeply.
void unshareValues(const XmlStore& from, pugi::xml_node source, pugi::xml_node target) {
  if (from.sharedAt.empty()) return;
  pugi::xml_node a = source, b = target;
  while (a && b) {
    for (pugi::xml_attribute x = a.first_attribute(), y = b.first_attribute(); x && y;
         x = x.next_attribute(), y = y.next_attribute())
      if (const std::string* value = from.shared(x.value())) y.set_value(value->c_str());
    if (a.first_child() && b.first_child()) {
      a = a.first_child();
      b = b.first_child();
      continue;
    }
    while (a != source && !a.next_sibling()) {
      a = a.parent();
      b = b.parent();
    }
    if (a == source) return;
    a = a.next_sibling();
    b = b.next_sibling();
  }
}

// The bytes of the file from `from` up to `to`.
bool readRange(int file, uint64_t from, uint64_t to, std::string& bytes) {
  bytes.assign(size_t(to - from), '\0');
  for (size_t got = 0; got < bytes.size();) {
    const ssize_t n = ::pread(file, bytes.data() + got, bytes.size() - got, off_t(from + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += size_t(n);
  }
  return true;
}

// Reads a page's content from the file into the page, when it was left for later; false when
// it cannot be read or parsed (the page is then left empty).
bool expandNode(const XmlStore& store, pugi::xml_node_struct* node, std::string* error = nullptr) {
  if (store.deferred.empty() || !node) return true;
  auto it = store.deferred.find(node);
  if (it == store.deferred.end()) return true;
  const XmlStore::Range range = it->second;
  store.deferred.erase(it);
  store.expanded.emplace(node, range);
  std::string bytes;
  if (!readRange(store.file, range.from, range.to, bytes)) {
    if (error) *error = "cannot read a page again at offset " + std::to_string(range.from);
    return false;
  }
  // Parsed where it lies and copied in: the long values of one page need no sharing.
  sanitizeUtf8InPlace(bytes);
  pugi::xml_document piece;
  const pugi::xml_parse_result result = piece.load_buffer_inplace(
      bytes.data(), bytes.size(), parseOptions | pugi::parse_fragment, pugi::encoding_utf8);
  if (!result) {
    if (error)
      *error = std::string(result.description()) + " at offset " +
               std::to_string(range.from + result.offset);
    return false;
  }
  pugi::xml_node target(node);
  for (pugi::xml_node child = piece.first_child(); child; child = child.next_sibling())
    target.append_copy(child);
  return true;
}

// Every page left for later at or below `node` read.
void expandBelow(const XmlStore& store, pugi::xml_node_struct* node) {
  if (store.deferred.empty()) return;
  // Pages are children of the root element: only it and the document hold pages below them.
  const pugi::xml_node n(node);
  if (n.type() != pugi::node_document && n.parent().type() != pugi::node_document) {
    expandNode(store, node);
    return;
  }
  std::vector<pugi::xml_node_struct*> pages;
  for (const auto& entry : store.deferred) pages.push_back(entry.first);
  for (pugi::xml_node_struct* page : pages) expandNode(store, page);
}

// A page read from the file put back as it was loaded: its content goes.
void unloadNode(const XmlStore& store, pugi::xml_node_struct* node) {
  auto it = store.expanded.find(node);
  if (it == store.expanded.end()) return;
  pugi::xml_node page(node);
  while (page.first_child()) page.remove_child(page.first_child());
  store.deferred.emplace(node, it->second);
  store.expanded.erase(it);
}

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
  if (node_) expandBelow(store(owner_), node_);
  pugi::xml_node n = handle(node_);
  if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) return n.value();
  std::string text;
  collectText(n, text);
  return text;
}

void XmlNode::setTextContent(std::string_view text) {
  if (node_) expandNode(store(owner_), node_);
  pugi::xml_node n = handle(node_);
  if (n.type() != pugi::node_element) {
    setNodeValue(text);
    return;
  }
  while (n.first_child()) n.remove_child(n.first_child());
  if (!text.empty()) n.append_child(pugi::node_pcdata).set_value(std::string(text).c_str());
}

XmlNode XmlNode::parentNode() const { return wrap(handle(node_).parent().internal_object()); }
XmlNode XmlNode::firstChild() const {
  if (node_) expandNode(store(owner_), node_);
  return wrap(handle(node_).first_child().internal_object());
}
XmlNode XmlNode::nextSibling() const {
  return wrap(handle(node_).next_sibling().internal_object());
}

std::vector<XmlNode> XmlNode::childNodes() const {
  if (node_) expandNode(store(owner_), node_);
  std::vector<XmlNode> nodes;
  for (pugi::xml_node child : handle(node_).children())
    nodes.push_back(wrap(child.internal_object()));
  return nodes;
}

bool XmlNode::hasChildNodes() const {
  if (node_) expandNode(store(owner_), node_);
  return bool(handle(node_).first_child());
}

size_t XmlNode::childCount() const {
  if (node_) expandNode(store(owner_), node_);
  size_t count = 0;
  for ([[maybe_unused]] pugi::xml_node child : handle(node_).children()) ++count;
  return count;
}

std::vector<XmlAttribute> XmlNode::attributes() const {
  std::vector<XmlAttribute> list;
  for (pugi::xml_attribute a : handle(node_).attributes())
    list.push_back({a.name(), attributeValue(owner_, a)});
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
  return attributeValue(owner_, a);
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
  expandBelow(store(source.owner_), source.node_);
  pugi::xml_node self = handle(node_);
  pugi::xml_node parent = self.parent();
  if (!parent) return XmlNode();
  pugi::xml_node copy = parent.insert_copy_before(handle(source.node_), self);
  if (!copy) return XmlNode();
  unshareValues(store(source.owner_), handle(source.node_), copy);
  parent.remove_child(self);
  XmlNode result = wrap(copy.internal_object());
  node_ = nullptr;
  return result;
}

void XmlNode::unloadContent() {
  if (node_) unloadNode(store(owner_), node_);
}

std::string XmlNode::xml() const {
  if (!node_) return {};
  expandBelow(store(owner_), node_);
  unshareValues(store(owner_), handle(node_), handle(node_));
  StringWriter writer;
  handle(node_).print(writer, "", pugi::format_raw);
  return writer.text;
}

XmlDocument::XmlDocument() : doc_(std::make_shared<XmlStore>()) {}

bool XmlDocument::loadFile(const std::string& path) {
  // A fresh document: nodes handed out earlier keep the old one alive and unchanged.
  doc_ = std::make_shared<XmlStore>();
  parseError_.clear();
  auto store = std::make_shared<XmlStore>();
  ValueSharer sharer(*store);
  // Read but not yet taken by the sharer; the whole file when it must be converted first.
  std::string pending;
  uint64_t consumed = 0;  // the file's bytes before `pending`
  bool started = false, whole = false;
  size_t feedAt = kReadPiece;
  std::string error;
  const bool read = readLocalFilePieces(
      path, kReadPiece,
      [&](std::string_view piece, int64_t size) {
        pending.append(piece);
        if (!started) {
          started = true;
          whole = !sourceEncoding(pending).empty();
          if (!whole) {
            sharer.deferPages();
            // Nothing shared: the text is the file. Pages never touched cost no memory.
            store->text.reserve(static_cast<size_t>(size));
          }
          if (pending.starts_with(kUtf8Bom)) {
            pending.erase(0, kUtf8Bom.size());
            consumed = kUtf8Bom.size();
          }
        }
        // Fed again only once it has doubled, so that a very long construct is not scanned
        // over and over.
        if (whole || pending.size() < feedAt) return true;
        const size_t used = sharer.feed(pending, false, consumed);
        pending.erase(0, used);
        consumed += used;
        feedAt = std::max(kReadPiece, 2 * pending.size());
        return true;
      },
      error, localFileCap(), &store->file);
  if (!read) {
    parseError_ = "cannot read " + path + ": " + error;
    return false;
  }
  if (whole) {
    if (!toUtf8(pending, parseError_)) return false;
  }
  sharer.feed(pending, true, consumed);
  std::string().swap(pending);
  if (!parseInPlace(*store, sharer.marks(), parseError_)) return false;

  // The pages left for later, matched with the page elements in order.
  std::vector<pugi::xml_node_struct*> pages;
  if (pugi::xml_node root = store->document_element())
    for (pugi::xml_node child : root.children("page")) pages.push_back(child.internal_object());
  const auto& contents = sharer.pages();
  bool anyDeferred = false;
  for (const auto& content : contents) anyDeferred |= content.deferred;
  if (!anyDeferred) {
    ::close(store->file);
    store->file = -1;
  } else if (pages.size() != contents.size()) {
    // The light scan did not follow the document as the parser did: read it whole.
    std::string bytes;
    if (!readLocalFile(path, bytes, error)) {
      parseError_ = "cannot read " + path + ": " + error;
      return false;
    }
    return load(std::move(bytes));
  } else {
    for (size_t i = 0; i < pages.size(); ++i)
      if (contents[i].deferred)
        store->deferred.emplace(pages[i], XmlStore::Range{contents[i].from, contents[i].to});
    // Each page is parsed once now, so that a page the parser refuses refuses the document as
    // the whole file would.
    std::string bytes;
    for (const auto& content : contents) {
      if (!content.deferred) continue;
      if (!readRange(store->file, content.from, content.to, bytes)) {
        parseError_ = "cannot read " + path + " again";
        return false;
      }
      pugi::xml_document check;
      const pugi::xml_parse_result result = check.load_buffer_inplace(
          bytes.data(), bytes.size(), parseOptions | pugi::parse_fragment, pugi::encoding_utf8);
      if (!result) {
        parseError_ = std::string(result.description()) + " at offset " +
                      std::to_string(content.from + result.offset);
        return false;
      }
    }
  }
  doc_ = std::move(store);
  return true;
}

bool XmlDocument::loadXml(std::string_view text) { return load(std::string(text)); }

bool XmlDocument::load(std::string&& text) {
  doc_ = std::make_shared<XmlStore>();
  parseError_.clear();
  if (!toUtf8(text, parseError_)) return false;
  auto store = std::make_shared<XmlStore>();
  ValueSharer sharer(*store);
  store->text.reserve(text.size());
  sharer.feed(text, true);
  std::string().swap(text);
  if (!parseInPlace(*store, sharer.marks(), parseError_)) return false;
  doc_ = std::move(store);
  return true;
}

XmlNode XmlDocument::documentNode() const { return XmlNode(doc_, doc_->internal_object()); }

XmlNode XmlDocument::documentElement() const {
  pugi::xml_node root = doc_->document_element();
  return root ? XmlNode(doc_, root.internal_object()) : XmlNode();
}

std::string XmlDocument::xml() const {
  expandBelow(store(doc_), doc_->internal_object());
  unshareValues(store(doc_), *doc_, *doc_);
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
