#pragma once
// The style sheet of one drawing node: simple rules of one selector each, read from the texts
// of its "style" elements. No comments, grouping, combinators or at-rules.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

#include "uTypeConv.h"

namespace vy {

class TCssStyleParser {
 public:
  struct Rule {
    std::string selector;
    StringList declarations;  // name:value texts
  };

  // What reading a rule costs the page: a unit, and one more per so many bytes of its text.
  static constexpr size_t kRuleBytesPerUnit = 64;

  // Reads the rules of a style-sheet text and appends them; reading ends at the first rule
  // of a form it does not know, keeping the rules before it. Reading also ends (`cut` set,
  // when given) before a rule once the units spent reach `budget`. Returns the units spent.
  int64_t AddStyle(std::string_view StyleString, int64_t budget = INT64_MAX, bool* cut = nullptr);
  // The declarations of the first rule whose selector matches, ignoring case; null when none.
  // The list stays valid as long as the parser. One look-up whatever the number of rules.
  const StringList* GetStyle(std::string_view StyleName) const;
  // Rules in reading order; duplicates kept. Rules never move once added.
  const std::deque<Rule>& Styles() const { return styles_; }

 private:
  std::deque<Rule> styles_;
  // The first rule read for each selector, under its selector in upper case.
  std::unordered_map<std::string, const StringList*> firstRules_;
};

}  // namespace vy
