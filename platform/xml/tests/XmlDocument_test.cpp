#include "XmlDocument.h"

#include <malloc.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vy {
namespace {

std::vector<std::string> names(const std::vector<XmlNode>& nodes) {
  std::vector<std::string> out;
  for (const XmlNode& n : nodes) out.push_back(n.nodeName());
  return out;
}

TEST(XmlDocumentTest, KeepsNamesAttributesCommentsAndCDataButDropsBlankText) {
  XmlDocument doc;
  ASSERT_TRUE(
      doc.loadXml("<?xml version=\"1.0\"?>\n<!-- lead -->\n"
                  "<vyr:doc xmlns=\"urn:a\" b=\"2\" xmlns:vyr=\"urn:v\" a=\"\" vyr:x=\"1\">\n"
                  "  <page>\n    <![CDATA[ <raw> ]]>\n    text &amp; more&#x41;\n  </page>\n"
                  "  <!--inner-->\n  <?target data?>\n</vyr:doc>"))
      << doc.parseError();

  EXPECT_EQ(names(doc.documentNode().childNodes()),
            (std::vector<std::string>{"#comment", "vyr:doc"}));
  EXPECT_EQ(doc.documentNode().nodeType(), XmlNodeType::Document);
  XmlNode root = doc.documentElement();
  EXPECT_EQ(root.nodeName(), "vyr:doc");
  std::vector<std::pair<std::string, std::string>> attrs;
  for (const XmlAttribute& a : root.attributes()) attrs.emplace_back(a.name, a.value);
  EXPECT_EQ(
      attrs,
      (std::vector<std::pair<std::string, std::string>>{
          {"xmlns", "urn:a"}, {"b", "2"}, {"xmlns:vyr", "urn:v"}, {"a", ""}, {"vyr:x", "1"}}));
  EXPECT_EQ(root.getAttribute("a"), std::optional<std::string>(""));
  EXPECT_EQ(root.getAttribute("x"), std::nullopt);

  std::vector<XmlNode> children = root.childNodes();
  EXPECT_EQ(names(children), (std::vector<std::string>{"page", "#comment", "target"}));
  EXPECT_EQ(children[1].nodeValue(), "inner");
  EXPECT_EQ(children[1].nodeType(), XmlNodeType::Comment);
  EXPECT_EQ(children[2].nodeType(), XmlNodeType::ProcessingInstruction);
  std::vector<XmlNode> inPage = children[0].childNodes();
  ASSERT_EQ(names(inPage), (std::vector<std::string>{"#cdata-section", "#text"}));
  EXPECT_EQ(inPage[0].nodeValue(), " <raw> ");
  EXPECT_EQ(inPage[1].nodeType(), XmlNodeType::Text);
  EXPECT_EQ(inPage[1].nodeValue(), "\n    text & moreA\n  ");
  EXPECT_EQ(children[0].textContent(), " <raw> \n    text & moreA\n  ");
}

TEST(XmlDocumentTest, ReadsNoDtdAndExpandsNoDeclaredEntity) {
  char path[] = "/tmp/vyxmlentXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ::write(fd, "SECRET", 6);
  ::close(fd);
  std::string text = std::string("<!DOCTYPE r [<!ENTITY ext SYSTEM \"file://") + path +
                     "\"><!ENTITY in \"inner\">]><r a=\"&in;\">&ext;&in;</r>";
  XmlDocument doc;
  bool loaded = doc.loadXml(text);
  std::filesystem::remove(path);
  ASSERT_TRUE(loaded) << doc.parseError();
  {
    XmlNode r = doc.documentElement();
    EXPECT_EQ(r.firstChild().nodeType(), XmlNodeType::Text);
    EXPECT_EQ(r.textContent(), "&ext;&in;");
    EXPECT_EQ(r.textContent().find("inner"), std::string::npos);
    EXPECT_EQ(r.getAttribute("a")->find("inner"), std::string::npos);
  }
}

TEST(XmlDocumentTest, ConvertsDeclaredEncodings) {
  struct Case {
    const char* label;
    std::string bytes;
    std::string expected;
  } cases[] = {
      // 0x5C is a backslash in code page 932, not the yen sign; 0x8160 is the full-width tilde.
      {"Shift_JIS", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><r t=\"\x95\x5C\x81\x60\x5C\"/>",
       "表～\\"},
      {"windows-31j", "<?xml version='1.0' encoding='Windows-31J'?><r t=\"\x95\x5C\"/>", "表"},
      {"latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r t=\"\xC4\xD6\"/>", "ÄÖ"},
      {"utf-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r t=\"表\"/>", "表"},
      {"no declaration", "<r t=\"表\"/>", "表"},
      {"utf-8 bom", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><r t=\"表\"/>",
       "表"},
      {"utf-16 bom", std::string("\xFF\xFE<\0r\0 \0t\0=\0\"\0\x68\x88\"\0/\0>\0", 22), "表"},
      {"bad utf-8", "<r t=\"a\xFF\x62\"/>",
       "a\xEF\xBF\xBD"
       "b"},
  };
  for (const Case& c : cases) {
    XmlDocument doc;
    ASSERT_TRUE(doc.loadXml(c.bytes)) << c.label << ": " << doc.parseError();
    EXPECT_EQ(doc.documentElement().getAttribute("t"), std::optional<std::string>(c.expected))
        << c.label;
  }
}

TEST(XmlDocumentTest, FailsCleanly) {
  struct Case {
    const char* label;
    std::string text;
  } cases[] = {
      {"unknown encoding", "<?xml version=\"1.0\" encoding=\"x-no-such\"?><r/>"},
      {"malformed", "<r><a></r>"},
      {"empty", ""},
      {"no element", "<!-- only -->"},
  };
  for (const Case& c : cases) {
    XmlDocument doc;
    ASSERT_TRUE(doc.loadXml("<old/>"));
    XmlNode old = doc.documentElement();
    EXPECT_FALSE(doc.loadXml(c.text)) << c.label;
    EXPECT_FALSE(doc.parseError().empty()) << c.label;
    EXPECT_TRUE(doc.documentElement().isNull()) << c.label;
    EXPECT_EQ(old.nodeName(), "old") << c.label;
  }
  XmlDocument doc;
  EXPECT_FALSE(doc.loadFile("/nonexistent/folder/doc.xml"));
  EXPECT_FALSE(doc.parseError().empty());
}

TEST(XmlDocumentTest, LoadsFromFile) {
  char path[] = "/tmp/vyxmlfileXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::string text = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><r>\x95\x5C</r>";
  ::write(fd, text.data(), text.size());
  ::close(fd);
  XmlDocument doc;
  EXPECT_TRUE(doc.loadFile(path)) << doc.parseError();
  std::filesystem::remove(path);
  EXPECT_EQ(doc.documentElement().textContent(), "表");
}

// Reading a file is paid before its tree is built: what the document holds (nodes and bytes
// outside its pages' contents) against the whole limit, each page's content against the page
// limit; a file past either is refused with the setting named, one within them loads and says
// what it cost.
TEST(XmlDocumentTest, ReadingAFileIsPaidBeforeItsTreeIsBuilt) {
  const XmlReadLimits limits{1000, "DocumentWorkLimit", 500, "PageWorkLimit"};
  auto repeat = [](const std::string& part, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += part;
    return out;
  };
  auto attributes = [](int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += " a" + std::to_string(i) + "=\"\"";
    return out;
  };
  const struct {
    const char* name;
    std::string text;
    const char* refusedBy;  // empty: loads
  } cases[] = {
      {"flat, held", "<vyr>" + repeat("<a/>", 1100) + "</vyr>", "DocumentWorkLimit"},
      {"flat, held, within", "<vyr>" + repeat("<a/>", 700) + "</vyr>", ""},
      {"flat in a page", "<vyr><page>" + repeat("<a/>", 2100) + "</page></vyr>", "PageWorkLimit"},
      {"flat in a page, within", "<vyr><page>" + repeat("<a/>", 1600) + "</page></vyr>", ""},
      {"deep in a page",
       "<vyr><page>" + repeat("<g>", 2100) + repeat("</g>", 2100) + "</page></vyr>",
       "PageWorkLimit"},
      {"deep, held", "<svg>" + repeat("<g>", 1100) + repeat("</g>", 1100) + "</svg>",
       "DocumentWorkLimit"},
      {"attributes on the root", "<vyr" + attributes(1100) + "/>", "DocumentWorkLimit"},
      {"a long value on the root", "<vyr title=\"" + std::string(40000, 'x') + "\"/>",
       "DocumentWorkLimit"},
      {"a long value in a page",
       "<vyr><page><t v=\"" + std::string(70000, 'x') + "\"/></page></vyr>", "PageWorkLimit"},
      {"many pages, each within", "<vyr>" + repeat("<page><a/><a/></page>", 200) + "</vyr>", ""},
      {"many pages, held", "<vyr>" + repeat("<page/>", 300) + "</vyr>", "DocumentWorkLimit"},
      // A converted file is held whole: its pages' contents count as held.
      {"converted, flat in a page",
       "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><vyr><page>" + repeat("<a/>", 1100) +
           "</page></vyr>",
       "DocumentWorkLimit"},
  };
  const std::string path =
      (std::filesystem::temp_directory_path() / ("vyread" + std::to_string(::getpid()))).string();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(path, std::ios::binary) << c.text;
    XmlDocument doc;
    const bool loaded = doc.loadFile(path, limits);
    if (!*c.refusedBy) {
      EXPECT_TRUE(loaded) << doc.parseError();
      EXPECT_GT(doc.readWork(), 0);
      EXPECT_LE(doc.readWork(), limits.units);
    } else {
      EXPECT_FALSE(loaded);
      EXPECT_NE(doc.parseError().find(std::string("(the setting ") + c.refusedBy + ")"),
                std::string::npos)
          << doc.parseError();
      EXPECT_TRUE(doc.documentElement().isNull());
      // Without limits the same file loads.
      EXPECT_TRUE(doc.loadFile(path)) << doc.parseError();
    }
  }
  std::filesystem::remove(path);
}

TEST(XmlDocumentTest, NodesOutliveTheirDocumentAndEditsShowInTheText) {
  XmlNode page;
  std::string text;
  {
    XmlDocument doc;
    ASSERT_TRUE(doc.loadXml("<svg width=\"210mm\"><t>a</t></svg>"));
    page = doc.documentElement();
    page.setAttribute("width", "2100");
    page.setAttribute("viewBox", "0 0 2100 2970");
    page.removeAttribute("nothing");
    page.firstChild().setTextContent("b<&");
    text = doc.xml();
  }
  EXPECT_EQ(
      text,
      "<?xml version=\"1.0\"?><svg width=\"2100\" viewBox=\"0 0 2100 2970\"><t>b&lt;&amp;</t></svg>");
  EXPECT_EQ(page.xml(), "<svg width=\"2100\" viewBox=\"0 0 2100 2970\"><t>b&lt;&amp;</t></svg>");
  EXPECT_EQ(page.firstChild().firstChild().parentNode().parentNode(), page);
  EXPECT_TRUE(page.parentNode().parentNode().isNull());
}

// Setting many attributes at once ends as setting them one by one: those the element has are
// changed where they stand (the first of two of one name), new ones follow in the order given.
TEST(XmlDocumentTest, SetAttributesIsSetAttributeInOrder) {
  const std::string element = "<e a='0' b='0' a='x' href='" + std::string(2000, 'Q') + "'>t</e>";
  const std::vector<std::vector<XmlAttribute>> cases = {
      {},
      {{"b", "1"}, {"c", "1"}},
      {{"c", "1"}, {"a", "1"}, {"d", "1"}, {"c", "2"}, {"href", "h"}, {"e", ""}, {"b", "2"}},
  };
  for (const auto& values : cases) {
    XmlDocument once;
    XmlDocument oneByOne;
    ASSERT_TRUE(once.loadXml(element));
    ASSERT_TRUE(oneByOne.loadXml(element));
    once.documentElement().setAttributes(values);
    for (const XmlAttribute& v : values) oneByOne.documentElement().setAttribute(v.name, v.value);
    EXPECT_EQ(once.xml(), oneByOne.xml()) << values.size();
    // Not an element: nothing changes.
    once.documentElement().firstChild().setAttributes(values);
    EXPECT_EQ(once.xml(), oneByOne.xml()) << values.size();
  }
}

TEST(XmlDocumentTest, ReplaceWithCopyTakesADeepCopyFromAnotherDocument) {
  XmlDocument page, included;
  ASSERT_TRUE(page.loadXml("<page><a/><include file='x'/><b/></page>"));
  {
    XmlDocument source;
    ASSERT_TRUE(source.loadXml("<svg width='1'><rect/></svg>"));
    XmlNode include = page.documentElement().firstChild().nextSibling();
    XmlNode copy = include.replaceWithCopy(source.documentElement());
    EXPECT_TRUE(include.isNull());
    EXPECT_EQ(copy.parentNode(), page.documentElement());
  }
  EXPECT_EQ(page.documentElement().xml(), "<page><a/><svg width=\"1\"><rect/></svg><b/></page>");
  XmlNode document = page.documentNode();
  EXPECT_TRUE(document.replaceWithCopy(page.documentElement()).isNull());
  EXPECT_TRUE(XmlNode().replaceWithCopy(page.documentElement()).isNull());
}

// Long attribute values (pictures as data: addresses) are kept once per distinct text; every
// way of reading, copying or writing the document still sees each value as written.
TEST(XmlDocumentTest, LongValuesReadAsWrittenWhereverTheyStand) {
  const std::string picture = "data:image/png;base64," + std::string(3000, 'Q');
  const std::string other = std::string(2000, 'z');
  const std::string text =
      "<?xml version=\"1.0\"?><!DOCTYPE p [<!ENTITY x 'y'>]><p>"
      "<!-- <i href=\"" +
      picture +
      "\"/> -->"
      "<i href=\"" +
      picture +
      "\" w='1'/>"
      "<![CDATA[<i href=\"" +
      other +
      "\"/>]]>"
      "<i w=\"2\" href='" +
      picture +
      "'/>"
      "<i href=\"" +
      other +
      "&amp;\"/>"
      "<i href=\"" +
      other +
      "\n\"/>"
      "<i href=\"&#1;\" q=\"" +
      other + "\"/></p>";
  XmlDocument doc;
  ASSERT_TRUE(doc.loadXml(text)) << doc.parseError();
  std::vector<XmlNode> items = doc.documentElement().childNodes();
  ASSERT_EQ(items.size(), 7u);  // comment, i, CDATA, i, i, i, i
  EXPECT_EQ(items[0].nodeValue(), " <i href=\"" + picture + "\"/> ");
  EXPECT_EQ(items[1].getAttribute("href"), picture);
  EXPECT_EQ(items[1].getAttribute("w"), "1");
  EXPECT_EQ(items[2].nodeValue(), "<i href=\"" + other + "\"/>");
  EXPECT_EQ(items[3].attributes().at(1).value, picture);
  EXPECT_EQ(items[4].getAttribute("href"), other + "&");
  EXPECT_EQ(items[5].getAttribute("href"), other + " ");
  EXPECT_EQ(items[6].getAttribute("href"), "\x01");
  EXPECT_EQ(items[6].getAttribute("q"), other);

  // Written out, and copied into another document, the values are whole.
  XmlDocument again;
  ASSERT_TRUE(again.loadXml(doc.xml()));
  EXPECT_EQ(again.documentElement().childNodes()[3].getAttribute("href"), picture);
  XmlDocument target;
  ASSERT_TRUE(target.loadXml("<q><x/></q>"));
  XmlNode copy = target.documentElement().firstChild().replaceWithCopy(items[1]);
  EXPECT_EQ(copy.getAttribute("href"), picture);
  EXPECT_EQ(copy.xml(), "<i href=\"" + picture + "\" w=\"1\"/>");
  // A value set later is the new one.
  items[3].setAttribute("href", "b");
  EXPECT_EQ(items[3].getAttribute("href"), "b");
  EXPECT_EQ(items[1].getAttribute("href"), picture);
  EXPECT_EQ(items[1].xml(), "<i href=\"" + picture + "\" w=\"1\"/>");
}

TEST(XmlDocumentTest, LongValuesDeepDownAreWrittenOutWhole) {
  const std::string picture(2000, 'P');
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "<g>";
  text += "<i href='" + picture + "'/>";
  for (int i = 0; i < 100000; ++i) text += "</g>";
  XmlDocument doc;
  ASSERT_TRUE(doc.loadXml(text)) << doc.parseError();
  const std::string written = doc.xml();
  EXPECT_NE(written.find("href=\"" + picture + "\""), std::string::npos);
}

// A file is read in pieces: whatever construct a piece boundary cuts (a tag, a long value, a
// comment, a CDATA section, a character of several bytes, a value longer than a piece), the
// file reads as the same text does.
TEST(XmlDocumentTest, AFileReadInPiecesIsTheSameDocumentAsItsText) {
  const std::string picture = "data:image/png;base64," + std::string(1500, 'Q');
  std::string body;
  for (int i = 0; body.size() < (size_t{3} << 20); ++i) {
    body += "<i n=\"" + std::to_string(i) + "\" href='" + picture + "'>\xE8\xA1\xA8\xFF</i>";
    body += "<!-- c" + std::to_string(i) + " --><![CDATA[x<" + std::to_string(i) + "]]>";
    if (i == 700) body += "<big v=\"" + std::string(size_t{5} << 20 >> 1, 'B') + "\"/>";
  }
  char folder[] = "/tmp/vyxmlpiecesXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  for (size_t shift : {0, 1, 7, 500, 1700}) {
    const std::string text =
        "\xEF\xBB\xBF<?xml version=\"1.0\"?><r>" + std::string(shift, ' ') + body + "</r>";
    const std::string path = std::string(folder) + "/doc.xml";
    std::ofstream(path, std::ios::binary) << text;
    XmlDocument fromFile, fromText;
    ASSERT_TRUE(fromFile.loadFile(path)) << fromFile.parseError();
    ASSERT_TRUE(fromText.loadXml(text)) << fromText.parseError();
    EXPECT_TRUE(fromFile.xml() == fromText.xml()) << "shift " << shift;
    const XmlNode first = fromFile.documentElement().firstChild();
    EXPECT_EQ(first.getAttribute("href"), picture);
    EXPECT_EQ(first.textContent(), "\xE8\xA1\xA8\xEF\xBF\xBD");
  }
  std::filesystem::remove_all(folder);
}

// A file's pages are read when first asked for: what they hold is what the whole text holds,
// a page given back is read again the same, and a page the parser refuses refuses the file.
TEST(XmlDocumentTest, PagesOfAFileAreReadWhenAskedFor) {
  const std::string picture = "data:image/png;base64," + std::string(1500, 'Q');
  std::string text = "<?xml version=\"1.0\"?><!-- <page>not one</page> --><vyr a=\"1\">";
  for (int i = 0; text.size() < (size_t{3} << 20); ++i) {
    text += "<page n=\"" + std::to_string(i) + "\" bg='" + picture + "'><svg><i href=\"" + picture +
            "\">\xE8\xA1\xA8</i><![CDATA[</page>]]><!-- </page> --></svg>\n</page>";
    if (i % 100 == 0) text += "<page/><event x='a>b'/>";
  }
  text += "</vyr>";
  char folder[] = "/tmp/vyxmlpagesXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/doc.xml";
  std::ofstream(path, std::ios::binary) << text;
  XmlDocument fromFile, fromText;
  ASSERT_TRUE(fromFile.loadFile(path)) << fromFile.parseError();
  ASSERT_TRUE(fromText.loadXml(text));

  const std::vector<XmlNode> pages = fromFile.documentElement().childNodes();
  const std::vector<XmlNode> expected = fromText.documentElement().childNodes();
  ASSERT_EQ(pages.size(), expected.size());
  for (size_t i : {size_t{0}, size_t{1}, size_t{5}, pages.size() - 1}) {
    EXPECT_EQ(pages[i].getAttribute("bg"), expected[i].getAttribute("bg"));
    EXPECT_EQ(pages[i].xml(), expected[i].xml()) << i;
  }
  XmlNode item = pages[5].firstChild().firstChild();
  EXPECT_EQ(item.getAttribute("href"), picture);
  EXPECT_EQ(item.textContent(), "\xE8\xA1\xA8");
  XmlNode fifth = pages[5];
  fifth.unloadContent();
  EXPECT_EQ(pages[5].firstChild().firstChild().getAttribute("href"), picture);
  EXPECT_EQ(pages[5].xml(), expected[5].xml());
  EXPECT_TRUE(fromFile.xml() == fromText.xml());

  std::ofstream(path, std::ios::binary) << "<vyr><page>x</page><page><a></b></page></vyr>";
  XmlDocument broken;
  EXPECT_FALSE(broken.loadFile(path));
  EXPECT_NE(broken.parseError().find("mismatch at offset"), std::string::npos)
      << broken.parseError();
  std::filesystem::remove_all(folder);
}

// Far deeper than a stack allows a walk per level.
constexpr int kDeep = 1'000'000;

std::string nested(const std::string& name, int levels, const std::string& inner) {
  std::string text;
  text.reserve(size_t(levels) * (2 * name.size() + 5) + inner.size());
  for (int i = 0; i < levels; ++i) text += "<" + name + ">";
  text += inner;
  for (int i = 0; i < levels; ++i) text += "</" + name + ">";
  return text;
}

class DeepFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/vyxmldeepXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string write(const std::string& text) {
    const std::string path = folder_ + "/doc.xml";
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string folder_;
};

// Pages nested a million deep, read from a file and from a text: read, searched for text,
// changed, copied, written and given up, without a walk that recurses per level.
TEST_F(DeepFileTest, DeepPagesAreReadChangedCopiedAndGivenUp) {
  const std::string deepBlock = "<svg>" + nested("g", kDeep, "<t>x</t>") + "</svg>";
  auto text = [&](const std::string& tspans, const std::string& third) {
    return "<vyr><page>" + deepBlock + "</page><page><svg><t id=\"x\">" + tspans +
           "</t></svg></page><page>" + third + "</page></vyr>";
  };
  const std::string original = text(nested("s", kDeep, "x"), "<include/>");
  const std::string path = write(original);
  for (bool fromFile : {true, false}) {
    SCOPED_TRACE(fromFile ? "file" : "text");
    XmlDocument doc;
    ASSERT_TRUE(fromFile ? doc.loadFile(path) : doc.loadXml(original)) << doc.parseError();
    const std::vector<XmlNode> pages = doc.documentElement().childNodes();
    ASSERT_EQ(pages.size(), 3u);

    // The first page: its text found at the bottom, then given up whole and read again.
    EXPECT_EQ(pages[0].textContent(), "x");
    XmlNode(pages[0]).unloadContent();
    XmlNode svg = pages[0].firstChild();
    ASSERT_EQ(svg.nodeName(), "svg");
    EXPECT_EQ(svg.parentNode(), pages[0]);
    EXPECT_EQ(svg.parentNode().parentNode(), doc.documentElement());

    // The second page: the text element's deep content replaced, as a query does.
    XmlNode target = pages[1].firstChild().firstChild();
    ASSERT_EQ(target.getAttribute("id"), "x");
    EXPECT_EQ(target.textContent(), "x");
    target.setTextContent("y");
    EXPECT_EQ(target.xml(), "<t id=\"x\">y</t>");

    // The third page: its include replaced by the deep block of the first page, then the block
    // replaced again, as includes are.
    XmlNode block = pages[2].firstChild().replaceWithCopy(svg);
    ASSERT_EQ(block.nodeName(), "svg");
    EXPECT_EQ(block.parentNode(), pages[2]);
    EXPECT_EQ(pages[2].textContent(), "x");
    XmlDocument small;
    ASSERT_TRUE(small.loadXml("<svg/>"));
    block.replaceWithCopy(small.documentElement());

    // Written whole, with the changes; then every page given up.
    EXPECT_TRUE(doc.xml() == "<?xml version=\"1.0\"?>" + text("y", "<svg/>"));
    for (XmlNode page : pages) page.unloadContent();
  }
}

TEST_F(DeepFileTest, ADeepPageGivenUpWhileItsNodesAreHeldStaysUsable) {
  const std::string path =
      write("<vyr><page>" + nested("g", kDeep, "<i/>") + "</page><page/></vyr>");
  XmlDocument doc;
  ASSERT_TRUE(doc.loadFile(path)) << doc.parseError();
  XmlNode page = doc.documentElement().firstChild();
  XmlNode held = page.firstChild();
  page.unloadContent();
  EXPECT_EQ(held.nodeName(), "g");
  EXPECT_EQ(held.childCount(), 1u);
  EXPECT_FALSE(held == page.firstChild());  // read again: a new content
  held = XmlNode();
  page.unloadContent();
}

// What the XML library holds, counted through its allocation functions.
struct LibraryMemory {
  static inline int64_t inUse = 0, peak = 0;
  static void* allocate(size_t size) {
    void* p = std::malloc(size);
    if (p) peak = std::max(peak, inUse += int64_t(malloc_usable_size(p)));
    return p;
  }
  static void release(void* p) {
    if (p) inUse -= int64_t(malloc_usable_size(p));
    std::free(p);
  }
  LibraryMemory()
      : allocate_(pugi::get_memory_allocation_function()),
        release_(pugi::get_memory_deallocation_function()) {
    pugi::set_memory_management_functions(allocate, release);
  }
  ~LibraryMemory() { pugi::set_memory_management_functions(allocate_, release_); }
  // Starts a measure: the peak from now on, beyond what is held now.
  static int64_t mark() { return peak = inUse; }
  static int64_t peakSince(int64_t from) { return peak - from; }

  pugi::allocation_function allocate_;
  pugi::deallocation_function release_;
};

// A page read from the file is parsed where it is held, not parsed and then copied: reading it
// takes at its peak what parsing its text once takes, and giving it up returns all of it.
TEST_F(DeepFileTest, APageIsParsedOnceWhereItIsHeld) {
  std::string stops;
  for (int i = 0; i < 200'000; ++i) stops += "<stop offset='0.5' stop-color='#ff0000'/>";
  const std::string page = "<svg><linearGradient id='g'>" + stops + "</linearGradient></svg>";
  const std::string path = write("<vyr><page>" + page + "</page></vyr>");
  LibraryMemory memory;
  XmlDocument doc;
  ASSERT_TRUE(doc.loadFile(path)) << doc.parseError();
  XmlNode node = doc.documentElement().firstChild();
  int64_t start = LibraryMemory::mark();
  {
    XmlDocument measure;
    ASSERT_TRUE(measure.loadXml(page));
  }
  const int64_t once = LibraryMemory::peakSince(start);
  start = LibraryMemory::mark();
  EXPECT_EQ(node.firstChild().firstChild().childCount(), 200'000u);
  const int64_t read = LibraryMemory::peakSince(start);
  EXPECT_GT(once, 200'000 * 64);
  EXPECT_LT(read, once * 5 / 4) << "read " << read << ", parsed once " << once;
  node.unloadContent();
  EXPECT_LE(LibraryMemory::inUse, start);
}

TEST(XmlDocumentTest, VstrDescribesANode) {
  XmlDocument doc;
  ASSERT_TRUE(doc.loadXml(
      "<g a=\"1\"><rect x=\"1\" y=\"2\" width=\"3\" height=\"4\" style=\"\"/>t<!--c--></g>"));
  XmlNode g = doc.documentElement();
  EXPECT_EQ(vstr(XmlNode()), "null");
  EXPECT_EQ(vstr(g.firstChild()), "rect//hasChild:false/attrs:5");
  EXPECT_EQ(vstr(g), "g//hasChild:true/attrs:1/3");
  EXPECT_EQ(vstr(g.firstChild().nextSibling()), "#text//hasChild:false/attrs:0");
}

}  // namespace
}  // namespace vy
