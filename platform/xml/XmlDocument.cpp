#include "XmlDocument.h"

#include <cstdio>
#include <iconv.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <unistd.h>
#include <unordered_map>

#include "Codepage.h"
#include "LocalFile.h"
#include "ViewerCaps.h"

namespace vy {

namespace {

// Comments and processing instructions are kept; no DOCTYPE node is made and nothing of a DTD
// is read, so only the predefined and numeric character references are expanded.
constexpr unsigned parseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;

pugi::xml_node handle(pugi::xml_node_struct* node) { return pugi::xml_node(node); }

// The tree is allocated through operator new, so that an allocation that fails reaches the
// program's new handler (the viewer's ends its run as out of memory) before the reader says so.
void* allocateTree(size_t size) { return ::operator new(size, std::nothrow); }
void freeTree(void* block) { ::operator delete(block); }
[[maybe_unused]] const bool treeAllocatorSet = [] {
  pugi::set_memory_management_functions(allocateTree, freeTree);
  return true;
}();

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
  // Pages read when first asked for: the file, left open, and for each page where its content
  // lies in it and, once read, the content. A page's content is a document of its own, parsed
  // where it is used and given up whole: nothing of it is copied, and freeing it does not walk
  // its depth.
  struct PageSlot {
    uint64_t from = 0, to = 0;
    std::shared_ptr<XmlStore> content;  // none until the page is first asked for
  };
  int file = -1;
  mutable std::unordered_map<pugi::xml_node_struct*, PageSlot> pages;
  // In a page's content: the page it belongs to, in the document that holds that page.
  pugi::xml_node_struct* page = nullptr;
  std::weak_ptr<pugi::xml_document> pageDocument;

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

  // Counts what the text costs against `limits` as it goes (XmlReadLimits); once a limit is
  // passed, `feed` takes nothing more and `refusal` says why.
  void setLimits(const XmlReadLimits& limits) { limits_ = limits; }
  int64_t units() const {
    return heldNodes_ + heldBytes_ / XmlDocument::kHeldBytesPerUnit +
           pageNodes_ / XmlDocument::kPageNodesPerUnit +
           pageBytes_ / XmlDocument::kPageBytesPerUnit;
  }
  const std::string& refusal() const { return refusal_; }
  // What the text costs held whole, its pages' contents with it: a refusal when that passes the
  // limit.
  bool passesHeldWhole() {
    if (refusal_.empty() && unitsHeldWhole() > limits_.units)
      refusal_ = "reading it asks for more than " + std::to_string(limits_.units) +
                 " units of work (the setting " + limits_.unitsSetting + ")";
    return !refusal_.empty();
  }
  int64_t unitsHeldWhole() const {
    return heldNodes_ + pageNodes_ + (heldBytes_ + pageBytes_) / XmlDocument::kHeldBytesPerUnit;
  }
  // Whether `bytes` more, not yet scanned, would pass a limit: checked as a file is read, so
  // that a construct longer than a limit allows is refused before it is held whole.
  bool passesWith(int64_t bytes);

 private:
  // Charges one construct of `nodes` nodes and `bytes` bytes where it lies; false (with the
  // refusal) when that passes a limit.
  bool charge(int64_t nodes, int64_t bytes);
  int64_t pageLimitUnits(int64_t nodes, int64_t bytes) const {
    return nodes / XmlDocument::kPageLimitNodesPerUnit +
           bytes / XmlDocument::kPageLimitBytesPerUnit;
  }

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
  XmlReadLimits limits_;
  int64_t heldNodes_ = 0, heldBytes_ = 0, pageNodes_ = 0, pageBytes_ = 0;
  int64_t thisPageNodes_ = 0, thisPageBytes_ = 0;  // the page being passed over
  int64_t attributes_ = 0;                         // values met in the tag being walked
  std::string refusal_;
};

bool ValueSharer::charge(int64_t nodes, int64_t bytes) {
  if (skipping_) {
    pageNodes_ += nodes;
    pageBytes_ += bytes;
    thisPageNodes_ += nodes;
    thisPageBytes_ += bytes;
  } else {
    heldNodes_ += nodes;
    heldBytes_ += bytes;
  }
  return !passesWith(0);
}

bool ValueSharer::passesWith(int64_t bytes) {
  if (!refusal_.empty()) return true;
  if (cpuTimeCapReached()) {
    refusal_ = "the viewer reached its CPU time cap";
  } else if (skipping_ &&
             pageLimitUnits(thisPageNodes_, thisPageBytes_ + bytes) > limits_.pageUnits) {
    refusal_ = "page " + std::to_string(pages_.size()) + " holds more than " +
               std::to_string(limits_.pageUnits) + " units of elements and text to read (the " +
               "setting " + limits_.pageSetting + ")";
  } else if (units() + (skipping_ ? bytes / XmlDocument::kPageBytesPerUnit
                                  : bytes / XmlDocument::kHeldBytesPerUnit) >
             limits_.units) {
    refusal_ = "reading it asks for more than " + std::to_string(limits_.units) +
               " units of work (the setting " + limits_.unitsSetting + ")";
  }
  return !refusal_.empty();
}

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
    heldNodes_ += XmlDocument::kPageUnits;
    thisPageNodes_ = thisPageBytes_ = 0;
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
  // Text between constructs is a node when it is not all white space.
  auto textNodes = [&](size_t from, size_t to) -> int64_t {
    return text.substr(from, to - from).find_first_not_of(" \t\r\n") != npos ? 1 : 0;
  };
  while (scan < n && refusal_.empty()) {
    const size_t open = text.find('<', scan);
    if (open == npos) {
      // Text after the last construct waits for the next piece: a character may be cut.
      if (last) {
        charge(textNodes(scan, n), int64_t(n - scan));
        scan = n;
      }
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
      attributes_ = 0;
      end = tag(text, open, last);
      if (end != npos) {
        // An element's nodes are charged where its tag lies: a page's own tag with the
        // document, the tag that ends its content with the content.
        const bool closing = end > open + 1 && text[open + 1] == '/';
        charge(textNodes(scan, open) + (closing ? 0 : 1 + attributes_), int64_t(end - scan));
        counted(text, open, end, base);
        scan = end;
        continue;
      }
    }
    if (end == npos) {
      scan = open;
      break;
    }
    charge(textNodes(scan, open) + 1, int64_t(end - scan));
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
    ++attributes_;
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

using Owner = std::shared_ptr<pugi::xml_document>;

// Reads a page's content from the file, when it was left for later, into a document of its
// own; false when it cannot be read or parsed (the page is then empty until it is given up).
bool expandNode(const Owner& owner, pugi::xml_node_struct* node) {
  const XmlStore& s = store(owner);
  if (s.pages.empty() || !node) return true;
  auto it = s.pages.find(node);
  if (it == s.pages.end() || it->second.content) return true;
  XmlStore::PageSlot& slot = it->second;
  auto content = std::make_shared<XmlStore>();
  content->page = node;
  content->pageDocument = owner;
  slot.content = content;
  if (!readRange(s.file, slot.from, slot.to, content->text)) {
    std::string().swap(content->text);
    return false;
  }
  // Parsed where it lies: the long values of one page need no sharing.
  sanitizeUtf8InPlace(content->text);
  const pugi::xml_parse_result result =
      content->load_buffer_inplace(content->text.data(), content->text.size(),
                                   parseOptions | pugi::parse_fragment, pugi::encoding_utf8);
  if (!result) {
    content->reset();
    std::string().swap(content->text);
    return false;
  }
  return true;
}

// Every page left for later at or below `node` read.
void expandBelow(const Owner& owner, pugi::xml_node_struct* node) {
  const XmlStore& s = store(owner);
  if (s.pages.empty()) return;
  // Pages are children of the root element: only it and the document hold pages below them.
  const pugi::xml_node n(node);
  if (n.type() != pugi::node_document && n.parent().type() != pugi::node_document) {
    expandNode(owner, node);
    return;
  }
  for (const auto& entry : s.pages) expandNode(owner, entry.first);
}

// Frees everything below `parent`, deepest first: the library's own removal of a node recurses
// as deep as the tree below it goes, and a document may nest far deeper than a stack allows.
void removeChildren(pugi::xml_node parent) {
  pugi::xml_node n = parent.first_child();
  while (n) {
    while (n.first_child()) n = n.first_child();
    pugi::xml_node up = n.parent();
    up.remove_child(n);
    n = up == parent ? parent.first_child() : up;
  }
}

// Pages at or below `node` that are about to go: their slots go with them, so that no later
// node is taken for one of them.
void forgetPages(const XmlStore& s, pugi::xml_node node) {
  if (s.pages.empty()) return;
  if (node.type() == pugi::node_document || node.parent().type() == pugi::node_document)
    s.pages.clear();
  else s.pages.erase(node.internal_object());
}

// Copies the contents of the pages of `source` (a page, or the root element holding pages)
// into the same pages of `copy`, a copy of it.
void copyPageContents(const XmlStore& from, pugi::xml_node source, pugi::xml_node copy) {
  if (from.pages.empty()) return;
  auto fill = [&](pugi::xml_node page, pugi::xml_node into) {
    auto it = from.pages.find(page.internal_object());
    if (it == from.pages.end() || !it->second.content) return;
    for (pugi::xml_node child : it->second.content->children()) into.append_copy(child);
  };
  if (source.parent().type() != pugi::node_document) {
    fill(source, copy);
    return;
  }
  for (pugi::xml_node a = source.first_child(), b = copy.first_child(); a && b;
       a = a.next_sibling(), b = b.next_sibling())
    fill(a, b);
}

// Appends a whole copy of `source` to `target`: the values that marks stand for written out,
// and the contents of pages read from the file copied in. The document node is copied as its
// top-level nodes.
void appendWholeCopy(pugi::xml_node target, const XmlStore& from, pugi::xml_node source) {
  auto one = [&](pugi::xml_node node) {
    const pugi::xml_node copy = target.append_copy(node);
    if (!copy) return;
    unshareValues(from, node, copy);
    copyPageContents(from, node, copy);
  };
  if (source.type() != pugi::node_document) {
    one(source);
    return;
  }
  for (pugi::xml_node child : source.children()) one(child);
}

}  // namespace

XmlNode XmlNode::wrap(pugi::xml_node_struct* node) const {
  return node ? XmlNode(owner_, node) : XmlNode();
}

XmlNode XmlNode::childHolder() const {
  if (!node_) return *this;
  const XmlStore& s = store(owner_);
  if (s.pages.empty()) return *this;
  expandNode(owner_, node_);
  auto it = s.pages.find(node_);
  if (it == s.pages.end()) return *this;
  const std::shared_ptr<XmlStore>& content = it->second.content;
  return XmlNode(content, content->internal_object());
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
  if (!node_) return {};
  expandBelow(owner_, node_);
  // Every text below, in document order; walked without recursion, into pages' contents too.
  std::string text;
  for (XmlNode at = firstChild(); at;) {
    const pugi::xml_node h = handle(at.node_);
    if (h.type() == pugi::node_pcdata || h.type() == pugi::node_cdata) text += h.value();
    XmlNode next = h.type() == pugi::node_element ? at.firstChild() : XmlNode();
    while (!next) {
      next = at.nextSibling();
      if (next) break;
      at = at.parentNode();
      if (!at || at == *this) return text;
    }
    at = std::move(next);
  }
  return text;
}

void XmlNode::setTextContent(std::string_view text) {
  pugi::xml_node n = handle(node_);
  if (n.type() != pugi::node_element) {
    setNodeValue(text);
    return;
  }
  const XmlNode holder = childHolder();
  pugi::xml_node h = handle(holder.node_);
  for (pugi::xml_node child : h.children()) forgetPages(store(holder.owner_), child);
  removeChildren(h);
  if (!text.empty()) h.append_child(pugi::node_pcdata).set_value(std::string(text).c_str());
}

XmlNode XmlNode::parentNode() const {
  const pugi::xml_node parent = handle(node_).parent();
  // The top of a page's content: its parent is the page.
  if (parent.type() == pugi::node_document) {
    const XmlStore& s = store(owner_);
    if (s.page) {
      Owner document = s.pageDocument.lock();
      return document ? XmlNode(std::move(document), s.page) : XmlNode();
    }
  }
  return wrap(parent.internal_object());
}

XmlNode XmlNode::firstChild() const {
  const XmlNode holder = childHolder();
  return holder.wrap(handle(holder.node_).first_child().internal_object());
}
XmlNode XmlNode::nextSibling() const {
  return wrap(handle(node_).next_sibling().internal_object());
}

std::vector<XmlNode> XmlNode::childNodes() const {
  const XmlNode holder = childHolder();
  std::vector<XmlNode> nodes;
  for (pugi::xml_node child : handle(holder.node_).children())
    nodes.push_back(holder.wrap(child.internal_object()));
  return nodes;
}

bool XmlNode::hasChildNodes() const { return bool(handle(childHolder().node_).first_child()); }

size_t XmlNode::childCount() const {
  const XmlNode holder = childHolder();
  size_t count = 0;
  for ([[maybe_unused]] pugi::xml_node child : handle(holder.node_).children()) ++count;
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

void XmlNode::setAttributes(const std::vector<XmlAttribute>& values) {
  pugi::xml_node n = handle(node_);
  if (n.type() != pugi::node_element) return;
  // A few are looked up one at a time; more through an index of the element's attributes.
  if (values.size() <= 4) {
    for (const XmlAttribute& v : values) setAttribute(v.name, v.value);
    return;
  }
  // The first of two attributes of one name is the one set, as `attribute` finds it.
  std::unordered_map<std::string_view, pugi::xml_attribute> byName;
  for (pugi::xml_attribute a : n.attributes()) byName.try_emplace(a.name(), a);
  for (const XmlAttribute& v : values) {
    auto [at, added] = byName.try_emplace(v.name);
    if (added) at->second = n.append_attribute(v.name.c_str());
    at->second.set_value(v.value.c_str());
  }
}

void XmlNode::removeAttribute(std::string_view name) {
  handle(node_).remove_attribute(std::string(name).c_str());
}

XmlNode XmlNode::replaceWithCopy(const XmlNode& source) {
  if (!node_ || !source.node_) return XmlNode();
  expandBelow(source.owner_, source.node_);
  const pugi::xml_node self = handle(node_);
  pugi::xml_node parent = self.parent();
  if (!parent) return XmlNode();
  const XmlStore& from = store(source.owner_);
  const pugi::xml_node copy = parent.insert_copy_before(handle(source.node_), self);
  if (!copy) return XmlNode();
  unshareValues(from, handle(source.node_), copy);
  copyPageContents(from, handle(source.node_), copy);
  forgetPages(store(owner_), self);
  removeChildren(self);
  parent.remove_child(self);
  XmlNode result = wrap(copy.internal_object());
  node_ = nullptr;
  return result;
}

void XmlNode::unloadContent() {
  if (!node_) return;
  const XmlStore& s = store(owner_);
  auto it = s.pages.find(node_);
  // The content goes whole with the last handle on it.
  if (it != s.pages.end()) it->second.content.reset();
}

std::string XmlNode::xml() const {
  if (!node_) return {};
  expandBelow(owner_, node_);
  const XmlStore& s = store(owner_);
  StringWriter writer;
  if (s.pages.empty()) {
    unshareValues(s, handle(node_), handle(node_));
    handle(node_).print(writer, "", pugi::format_raw);
  } else {
    // Pages' contents are documents of their own: written from a whole copy.
    pugi::xml_document whole;
    appendWholeCopy(whole, s, handle(node_));
    whole.print(writer, "", pugi::format_raw);
  }
  return writer.text;
}

XmlDocument::XmlDocument() : doc_(std::make_shared<XmlStore>()) {}

bool XmlDocument::loadFile(const std::string& path, const XmlReadLimits& limits) {
  // A fresh document: nodes handed out earlier keep the old one alive and unchanged.
  doc_ = std::make_shared<XmlStore>();
  parseError_.clear();
  readWork_ = 0;
  auto store = std::make_shared<XmlStore>();
  ValueSharer sharer(*store);
  sharer.setLimits(limits);
  auto refused = [&] {
    parseError_ = sharer.refusal();
    return false;
  };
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
        // What is read but not yet scanned counts as it will cost where it lies (a converted
        // file is held whole): a construct too long for the limits is refused before it is
        // held whole.
        if (whole) return !sharer.passesWith(int64_t(pending.size()));
        // Fed again only once it has doubled, so that a very long construct is not scanned
        // over and over.
        if (pending.size() >= feedAt) {
          const size_t used = sharer.feed(pending, false, consumed);
          pending.erase(0, used);
          consumed += used;
          feedAt = std::max(kReadPiece, 2 * pending.size());
        }
        return pending.size() < kReadPiece ? sharer.refusal().empty()
                                           : !sharer.passesWith(int64_t(pending.size()));
      },
      error, localFileCap(), &store->file);
  if (!sharer.refusal().empty()) return refused();
  if (!read) {
    parseError_ = "cannot read " + path + ": " + error;
    return false;
  }
  if (whole) {
    if (!toUtf8(pending, parseError_)) return false;
  }
  sharer.feed(pending, true, consumed);
  std::string().swap(pending);
  if (!sharer.refusal().empty()) return refused();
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
    // The light scan did not follow the document as the parser did: read it whole, and pay
    // for holding it so.
    if (sharer.passesHeldWhole()) return refused();
    std::string bytes;
    if (!readLocalFile(path, bytes, error)) {
      parseError_ = "cannot read " + path + ": " + error;
      return false;
    }
    if (!load(std::move(bytes))) return false;
    readWork_ = sharer.unitsHeldWhole();
    return true;
  } else {
    for (size_t i = 0; i < pages.size(); ++i)
      if (contents[i].deferred)
        store->pages.emplace(pages[i], XmlStore::PageSlot{contents[i].from, contents[i].to, {}});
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
  readWork_ = sharer.units();
  return true;
}

bool XmlDocument::loadXml(std::string_view text) { return load(std::string(text)); }

bool XmlDocument::load(std::string&& text) {
  doc_ = std::make_shared<XmlStore>();
  parseError_.clear();
  readWork_ = 0;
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
  expandBelow(doc_, doc_->internal_object());
  const XmlStore& s = store(doc_);
  StringWriter writer;
  if (s.pages.empty()) {
    unshareValues(s, *doc_, *doc_);
    doc_->save(writer, "", pugi::format_raw);
  } else {
    pugi::xml_document whole;
    appendWholeCopy(whole, s, *doc_);
    whole.save(writer, "", pugi::format_raw);
  }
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
