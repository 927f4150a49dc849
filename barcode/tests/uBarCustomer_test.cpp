#include "uBarCustomer.h"

#include <gtest/gtest.h>

#include "support/Oracles.h"

namespace vy {
namespace {

// Data symbol characters (between the start code and the check character) as values.
std::vector<int> dataValues(const std::string& pattern) {
  static const std::vector<std::string> kChars = {"722", "772", "736", "376", "763", "727", "367",
                                                  "673", "637", "277", "272", "362", "326", "632",
                                                  "236", "623", "263", "227", "777"};
  std::vector<int> values;
  for (size_t i = 6; i + 12 <= pattern.size(); i += 6) {
    std::string bars{pattern[i], pattern[i + 2], pattern[i + 4]};
    values.push_back(
        static_cast<int>(std::find(kChars.begin(), kChars.end(), bars) - kChars.begin()));
  }
  return values;
}

TEST(BarCustomerTest, WorkedExamples) {
  struct Case {
    const char* code;
    std::string symbol;
    std::vector<int> values;  // data characters, check last
  };
  const std::vector<Case> cases = {
      {"1234567",
       "1234567" + std::string(14, ' ') + " ",
       {1, 2, 3, 4, 5, 6, 7, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 18}},
      {"123A4", "123A4" + std::string(16, ' ') + " ", {1,  2,  3,  11, 0,  4,  14, 14, 14, 14, 14,
                                                       14, 14, 14, 14, 14, 14, 14, 14, 14, 11}},
  };
  for (const Case& c : cases) {
    RBarEncoding r = EncodeCUSTOMER(RBarInput{c.code});
    EXPECT_EQ(r.symbol, c.symbol);
    EXPECT_EQ(r.pattern.size(), 138u);
    EXPECT_EQ(dataValues(r.pattern), c.values) << c.code;
    EXPECT_EQ(r.pattern.substr(0, 6), "007030");
    EXPECT_EQ(r.pattern.substr(132), "307000");
  }
}

TEST(BarCustomerTest, ReadingRules) {
  struct Case {
    std::string code;
    std::vector<int> first;  // leading data characters
    size_t count;            // data characters before the check
  };
  const std::vector<Case> cases = {
      // The letter meets 19 placed characters: one CC4 instead of its two.
      {"1234567890123456789Z", {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14}, 20},
      // A lower-case letter is skipped but uses its position; position 21 is never read, and
      // the missing character is filled with CC4.
      {"1234567890a123456789"
       "5",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14},
       20},
      // Anything above 0x7F is skipped, whatever its low byte ("ㄱ" is U+3131).
      {"\xE3\x84\xB1"
       "-1",
       {10, 1, 14},
       20},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ",
       {11, 0, 11, 1, 11, 2, 11, 3, 11, 4, 11, 5, 11, 6, 11, 7, 11, 8, 11, 9},
       20},
  };
  for (const Case& c : cases) {
    RBarEncoding r = EncodeCUSTOMER(RBarInput{c.code});
    std::vector<int> values = dataValues(r.pattern);
    ASSERT_EQ(values.size(), c.count + 1) << c.code;
    EXPECT_EQ(std::vector<int>(values.begin(), values.begin() + c.first.size()), c.first) << c.code;
  }
  EXPECT_EQ(EncodeCUSTOMER(RBarInput{"\xE3\x84\xB1"
                                     "-1"})
                .symbol.substr(0, 5),
            "\xE3\x84\xB1-1");
  EXPECT_TRUE(EncodeCUSTOMER(RBarInput{""}).pattern.empty());
}

TEST(BarCustomerTest, MatchesZint) {
  for (const char* code : {"1234567", "123A4", "1500000-1-2-3", "263-0023-3-2-503", "01-ABCDEFG",
                           "KLMNOPQRST", "UVWXYZ"}) {
    RBarEncoding r = EncodeCUSTOMER(RBarInput{code});
    std::vector<std::string> rows = test::zintRows({"-b", "76", "-d", code});
    ASSERT_EQ(rows.size(), 3u) << code;
    // zint's module 0 is our column 2; its rows are the top, middle and bottom thirds.
    std::string ours[3];
    for (size_t col = 2; col < r.pattern.size(); ++col) {
      int mask = r.pattern[col] - '0';
      for (int third = 0; third < 3; ++third) ours[third] += (mask & (4 >> third)) ? '1' : '0';
    }
    for (int third = 0; third < 3; ++third) {
      while (!ours[third].empty() && ours[third].back() == '0') ours[third].pop_back();
      EXPECT_EQ(ours[third], rows[third]) << code << " third " << third;
    }
  }
}

TEST(BarCustomerTest, Geometry) {
  RBarEncoding r = EncodeCUSTOMER(RBarInput{"1234567"});
  EXPECT_EQ(MeasureCustomerBars(r.pattern, 1), 134);
  EXPECT_EQ(MeasureCustomerBars(r.pattern, 3), 402);
  EXPECT_EQ(MeasureCustomerBars("000000", 2), 0);

  std::vector<RBarRect> rects;
  DrawCustomerColumn(rects, 10, 5, 0, 2, '7', 2);  // the first bar: long
  DrawCustomerColumn(rects, 10, 5, 0, 4, '3', 2);  // a lower bar
  DrawCustomerColumn(rects, 10, 5, 0, 5, '0', 2);  // a gap
  EXPECT_EQ(
      rects,
      (std::vector<RBarRect>{
          {12, 5, 14, 9}, {12, 9, 14, 13}, {12, 13, 14, 17}, {16, 9, 18, 13}, {16, 13, 18, 17}}));
}

}  // namespace
}  // namespace vy
