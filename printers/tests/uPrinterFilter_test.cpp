// The printer filter over the wrapper's visible printers.
#include <gtest/gtest.h>

#include "FakeSpooler.h"
#include "uPrinterFilter.h"
#include "uWinPrinters.h"

namespace vy {
namespace {

// The sample printer brings the name and the hidden flag; driver and port are then overwritten,
// since rules can match on all three texts. Printers that leave out both share "Driver" and
// "port", so only their names tell them apart.
FakeSpooler::Printer printer(const std::string& name, const std::string& driver = "Driver",
                             const std::string& port = "port", bool hidden = false) {
  auto p = FakeSpooler::samplePrinter(name, hidden);
  p.entry.driver = driver;
  p.entry.port = port;
  return p;
}

std::shared_ptr<FakeSpooler> spoolerWith(std::vector<FakeSpooler::Printer> printers,
                                         std::string defaultName = {}) {
  auto s = std::make_shared<FakeSpooler>();
  s->printers = std::move(printers);
  s->defaultName = std::move(defaultName);
  return s;
}

// Fills only the printer pattern and the default flag. The element name is passed through
// unchecked, which lets a test pass names that are no rule at all, such as "Enable".
CPrinterRule rule(const char* element, const char* printerPattern, bool isDefault = false) {
  CPrinterRule r{element, {}};
  r.attr.printer = printerPattern;
  r.attr.default_ = isDefault;
  return r;
}

// enableList() holds positions in printerList(), not names. Turning them into names here lets a
// test see at once which printers passed and in which order.
std::vector<std::string> enabledNames(const CPrinterFilter& filter) {
  std::vector<std::string> names;
  for (int i : filter.enableList()) names.push_back(filter.printerList()[i].printer);
  return names;
}

TEST(CPrinterFilterTest, PatternMatching) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  // A star counts only at the ends of a pattern: behind gives a prefix, in front a suffix, both a
  // search for the text between. A star elsewhere is a plain character, so "Office*Printer"
  // matches only itself, and "H*P*" asks for the literal prefix "H*P", which "HxPy" lacks. Case
  // matters, and an empty pattern matches only empty text.
  const Case cases[] = {
      {"HP LaserJet", "HP LaserJet", true},
      {"*", "anything", true},
      {"*", "", true},
      {"*Laser*", "HP LaserJet", true},
      {"*Laser*", "laser", false},
      {"**", "HP", false},  // an empty middle never matches
      {"HP*", "HP LaserJet", true},
      {"HP*", "hp LaserJet", false},
      {"*PDF", "Microsoft Print to PDF", true},
      {"*PDF", "PDF printer", false},
      {"Office*Printer", "Office Main Printer", false},
      {"Office*Printer", "Office*Printer", true},
      {"H*P*", "HxPy", false},
      {"", "x", false},
      {"", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
    EXPECT_EQ(CPrinterFilter::matchPattern(c.pattern, c.text), c.match);
  }
}

// Rules are tried in order for each printer and the first match settles whether it is enabled, so
// "disable *" shuts out the rest only when it comes last. A printer that no rule matches stays
// enabled.
TEST(CPrinterFilterTest, TheFirstMatchingRuleDecides) {
  auto spooler = spoolerWith({printer("A1"), printer("A2"), printer("B")});
  TQvPrinter qv(spooler);
  struct Case {
    const char* what;
    std::vector<CPrinterRule> rules;
    std::vector<std::string> enabled;
    // A position in the enabled list, not in the printer list. It is 0 even when every printer is
    // disabled, so 0 alone does not prove there is an entry.
    int enableListDefault;
  };
  // With "A*" disabled, B has position 2 among the printers but 0 among the enabled ones. With
  // both A2 and B marked as default, B is matched last and gives 2.
  const Case cases[] = {
      {"no rules", {}, {"A1", "A2", "B"}, 0},
      {"enable one, then disable all", {rule("enable", "A1"), rule("disable", "*")}, {"A1"}, 0},
      {"disable all first", {rule("disable", "*"), rule("enable", "A1")}, {}, 0},
      {"disable by prefix", {rule("disable", "A*")}, {"B"}, 0},
      {"a rule without patterns does nothing", {rule("disable", "")}, {"A1", "A2", "B"}, 0},
      {"the later default wins",
       {rule("enable", "A2", true), rule("enable", "B", true)},
       {"A1", "A2", "B"},
       2},
      {"a default over the current printer", {rule("enable", "A2", true)}, {"A1", "A2", "B"}, 1},
      {"other children are not rules",
       {rule("printer", "*"), rule("Enable", "*")},
       {"A1", "A2", "B"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CPrinterFilter filter(qv, c.rules);
    EXPECT_EQ(enabledNames(filter), c.enabled);
    EXPECT_EQ(filter.enableListDefault(), c.enableListDefault);
  }
}

// P1 meets both patterns. P2 has the driver but a socket port, and P3 has a usb port but another
// driver, so both fall through to "disable *". The printer pattern is not set here and does not
// keep P1 from matching.
TEST(CPrinterFilterTest, DriverAndPortMustBothMatch) {
  auto spooler =
      spoolerWith({printer("P1", "Laser 5", "usb://one"), printer("P2", "Laser 5", "socket://two"),
                   printer("P3", "Ink 2", "usb://three")});
  TQvPrinter qv(spooler);
  CPrinterRule enable{"enable", {}};
  enable.attr.driver = "Laser*";
  enable.attr.port = "usb:*";
  CPrinterFilter filter(qv, {enable, rule("disable", "*")});
  EXPECT_EQ(enabledNames(filter), (std::vector<std::string>{"P1"}));
}

TEST(CPrinterFilterTest, TheCurrentPrinterIsPreselected) {
  // B is the spooler's default printer, so the filter starts from position 1 instead of 0.
  auto spooler = spoolerWith({printer("A"), printer("B"), printer("C")}, "B");
  TQvPrinter qv(spooler);
  CPrinterFilter all(qv, {});
  EXPECT_EQ(all.printerListDefault(), 1);
  EXPECT_EQ(all.enableListDefault(), 1);
  // The enabled positions are now 1 and 2 (B and C), so B keeps its place as the default but is
  // counted as 0.
  CPrinterFilter withoutA(qv, {rule("disable", "A")});
  EXPECT_EQ(withoutA.enableListDefault(), 0);  // B is now the first enabled printer
  CPrinterFilter withoutB(qv, {rule("disable", "B")});
  // The current printer itself is disabled, so the default falls back to the first enabled entry,
  // A.
  EXPECT_EQ(withoutB.enableListDefault(), 0);
}

// Hidden printers are not offered, and the chosen printer is selected by its name: an index
// counted on a list with hidden printers would pick the wrapper's neighbour.
TEST(CPrinterFilterTest, HiddenPrintersAndSelectionByName) {
  auto spooler = spoolerWith(
      {printer("A"), printer("Hidden", "Driver", "port", true), printer("C"), printer("D")});
  TQvPrinter qv(spooler);
  CPrinterFilter filter(qv, {rule("disable", "A")});
  EXPECT_EQ(enabledNames(filter), (std::vector<std::string>{"C", "D"}));
  // The visible printers are A, C and D at 0, 1 and 2. With A disabled the enabled list holds 1
  // and 2, so its entry 0 leads to 1, which is C.
  EXPECT_EQ(filter.getOriginalIndex(0), 1);
  EXPECT_EQ(filter.getPrinterName(0), "C");
  ASSERT_TRUE(filter.selectPrinter(0));
  EXPECT_EQ(qv.PrinterNames()[qv.GetIndex()], "C");
  ASSERT_TRUE(filter.selectPrinter(1));
  EXPECT_EQ(qv.PrinterNames()[qv.GetIndex()], "D");
  // Two entries are enabled, so 2 is one past the end. Positions outside the list are refused with
  // false and do not throw.
  EXPECT_FALSE(filter.selectPrinter(2));
  EXPECT_FALSE(filter.selectPrinter(-1));
}

// A spooler without printers and one with only a hidden printer must look the same. Both defaults
// stay 0 although there is nothing at 0, so callers have to check for an empty list before using
// them as an index.
TEST(CPrinterFilterTest, NoPrinterGivesEmptyLists) {
  for (auto spooler : {spoolerWith({}), spoolerWith({printer("H", "d", "p", true)})}) {
    TQvPrinter qv(spooler);
    CPrinterFilter filter(qv, {rule("enable", "*", true)});
    EXPECT_TRUE(filter.printerList().empty());
    EXPECT_TRUE(filter.enableList().empty());
    EXPECT_EQ(filter.printerListDefault(), 0);
    EXPECT_EQ(filter.enableListDefault(), 0);
    EXPECT_FALSE(filter.selectPrinter(0));
  }
}

TEST(CPrinterEnableAttrTest, Attributes) {
  CPrinterEnableAttr attr;
  EXPECT_TRUE(attr.setAttr("printer", "P*"));
  EXPECT_TRUE(attr.setAttr("driver", "D"));
  EXPECT_TRUE(attr.setAttr("port", "usb:*"));
  EXPECT_TRUE(attr.setAttr("default", "yes"));
  // Attribute names are case sensitive. The refused "Printer" also leaves the earlier value "P*"
  // in place, as the check below shows.
  EXPECT_FALSE(attr.setAttr("Printer", "x"));
  EXPECT_FALSE(attr.setAttr("name", "x"));
  EXPECT_EQ(attr.printer, "P*");
  EXPECT_EQ(attr.driver, "D");
  EXPECT_EQ(attr.port, "usb:*");
  EXPECT_TRUE(attr.default_);
  // The flag is still true from "yes", so this shows that an unknown value clears it and does not
  // merely leave it alone.
  attr.setAttr("default", "maybe");
  EXPECT_FALSE(attr.default_);
  attr.setAttr("default", "TRUE");
  EXPECT_TRUE(attr.default_);
}

}  // namespace
}  // namespace vy

namespace vy {
namespace {

TEST(CPrinterFilterTest, RulesReadFromTheDocument) {
  XmlDocument doc;
  ASSERT_TRUE(doc.loadXml(
      "<printerFilter><!-- office only --><enable printer=\"A*\" default=\"yes\" colour=\"x\"/>"
      "<disable printer=\"*\"/><note/></printerFilter>"));
  // The XML comment yields no rule and the unknown attribute "colour" does no harm. The unknown
  // element "note" does become a rule; it is the filter that later passes over it.
  std::vector<CPrinterRule> rules = readPrinterRules(doc.documentElement());
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_EQ(rules[0].element, "enable");
  EXPECT_EQ(rules[0].attr.printer, "A*");
  EXPECT_TRUE(rules[0].attr.default_);
  EXPECT_EQ(rules[1].element, "disable");
  EXPECT_EQ(rules[2].element, "note");
  // A null node gives no rules and no error, so a missing element needs no check by the caller.
  EXPECT_TRUE(readPrinterRules(XmlNode()).empty());

  auto spooler = std::make_shared<FakeSpooler>();
  spooler->printers = {FakeSpooler::samplePrinter("A1", false),
                       FakeSpooler::samplePrinter("B", false),
                       FakeSpooler::samplePrinter("A2", false)};
  TQvPrinter qv(spooler);
  CPrinterFilter filter(qv, rules);
  ASSERT_EQ(filter.enableList().size(), 2u);
  EXPECT_EQ(filter.getPrinterName(0), "A1");
  EXPECT_EQ(filter.getPrinterName(1), "A2");
  // "A*" is a default rule that matches A1 and then A2, and the later match wins. A2 is third
  // among the printers but second among the enabled ones, hence 1.
  EXPECT_EQ(filter.enableListDefault(), 1);
}

}  // namespace
}  // namespace vy
