#include "uCssStyleParser.h"

#include <gtest/gtest.h>

namespace vy {
namespace {

std::string describe(const TCssStyleParser& sheet) {
  std::string out;
  for (const auto& rule : sheet.Styles()) {
    if (!out.empty()) out += " ";
    out += rule.selector;
    for (const std::string& d : rule.declarations.items) out += "[" + d + "]";
  }
  return out;
}

TEST(TCssStyleParserTest, AddStyleReadsSimpleRules) {
  const std::pair<const char*, const char*> cases[] = {
      {".a{b:c}", ".a[b:c]"},
      {"a{b:c}", ""},  // shorter than a rule can be
      {".a{fill:red} .b {stroke:blue;}", ".a[fill:red] .b[stroke:blue]"},
      {".a{fill:red}\r\n.b{\n stroke : blue ; ;}", ".a[fill:red] .b[stroke : blue][]"},
      {"#id { a:b ; c:d } text{font-size:12px}", "#id[a:b][c:d] text[font-size:12px]"},
      {".a{fill:red", ".a[fill:red]"},  // a missing "}" ends the text
      {".a{fill:red .b{x:y}", ""},
      {".a{x:y} .b{}", ".a[x:y]"},
      {".a{x:y} .b{  }  .c{d:e}", ".a[x:y]"},
      {".a{x:y}  .b   ", ".a[x:y]"},
      {".a,.b{fill:red}", ""},
      {"/* c */ .a{fill:red}", ""},
      {".a {x:y} .b x {c:d}", ".a[x:y]"},
      {".a[x=1]{a:b}", ""},
      {".a{a=b} .c{d:e}", ""},
      {"x {abcd}", ""},
      {"@media print{a:b}", ""},
      {".a{x:y}.b{z:w}", ".a[x:y] .b[z:w]"},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) {
    TCssStyleParser sheet;
    sheet.AddStyle(text);
    EXPECT_EQ(describe(sheet), expected) << text;
  }
}

TEST(TCssStyleParserTest, GetStyleFindsTheFirstRuleIgnoringCase) {
  TCssStyleParser sheet;
  sheet.AddStyle("text{font-size:12px} .a{fill:red}");
  sheet.AddStyle(".a{fill:blue;stroke:green}");
  const StringList* text = sheet.GetStyle("TEXT");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->items, (std::vector<std::string>{"font-size:12px"}));
  EXPECT_EQ(text->nameValueSeparator, ':');
  const StringList* a = sheet.GetStyle(".A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->items, (std::vector<std::string>{"fill:red"}));
  EXPECT_EQ(sheet.GetStyle(".b"), nullptr);
  // Two selectors that differ in case only are one selector: the first rule stays.
  sheet.AddStyle(".B{fill:red} .b{fill:blue}");
  ASSERT_NE(sheet.GetStyle(".b"), nullptr);
  EXPECT_EQ(sheet.GetStyle(".b")->items, (std::vector<std::string>{"fill:red"}));
  EXPECT_EQ(sheet.GetStyle("a"), nullptr);

  // Lists handed out stay valid while more rules are read.
  for (int i = 0; i < 100; ++i) sheet.AddStyle(".r" + std::to_string(i) + "{fill:red}");
  EXPECT_EQ(text->items, (std::vector<std::string>{"font-size:12px"}));
  EXPECT_EQ(sheet.GetStyle(".r99"), &sheet.Styles().back().declarations);
}

// A rule read costs a unit and one more per 64 bytes of its text; reading stops before a rule
// once the units spent reach the budget.
TEST(TCssStyleParserTest, AddStyleSpendsAUnitPerRuleWithinItsBudget) {
  const std::string longRule = ".l{stroke:" + std::string(130, 'a') + "}";  // 143 bytes
  TCssStyleParser sheet;
  EXPECT_EQ(sheet.AddStyle(".a{x:1} .b{x:2} " + longRule), 1 + 1 + 3);
  bool cut = false;
  EXPECT_EQ(sheet.AddStyle(".c{x:1} .d{x:2} .e{x:3}", 2, &cut), 2);
  EXPECT_TRUE(cut);
  EXPECT_EQ(describe(sheet),
            ".a[x:1] .b[x:2] .l[stroke:" + std::string(130, 'a') + "] .c[x:1] .d[x:2]");
  cut = false;
  EXPECT_EQ(sheet.AddStyle(".f{x:1} .g{x:2}", 2, &cut), 2);
  EXPECT_FALSE(cut);  // all read
}

}  // namespace
}  // namespace vy
