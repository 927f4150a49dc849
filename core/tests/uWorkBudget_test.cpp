// A page's work budget: a step is paid before it is taken, and in full; one that does not fit in
// what the page (or, through the ceiling, the document) has left is refused, charged nothing, and
// the page is cut there with one warning naming the step and the setting.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "LogLines.h"
#include "uWorkBudget.h"

namespace vy {
namespace {

using ::testing::ElementsAre;

TEST(WorkBudgetTest, AStepThatDoesNotFitIsRefusedWholeAndCutsThePage) {
  struct Case {
    const char* name;
    int64_t ceiling;  // -1: none
    std::vector<int64_t> steps;
    std::vector<bool> taken;
    int64_t used;
    const char* warning;  // empty: the page is not cut
  } cases[] = {
      {"steps that fit", -1, {40, 60}, {true, true}, 100, ""},
      {"a step larger than what is left",
       -1,
       {60, 50, 1},
       {true, false, false},
       60,
       "b/PageWorkLimit 100"},
      {"one step larger than the page", -1, {1'000'000}, {false}, 0, "a/PageWorkLimit 100"},
      {"a page at its limit refuses even a free step",
       -1,
       {100, 0},
       {true, false},
       100,
       "b/PageWorkLimit 100"},
      {"the document's ceiling", 30, {20, 20}, {true, false}, 20, "b/DocumentWorkLimit 30"},
      {"a ceiling above the page's limit",
       500,
       {100, 1},
       {true, false},
       100,
       "b/PageWorkLimit 100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::LogLines log;
    CWorkBudget budget;
    if (c.ceiling >= 0) budget.setCeiling(c.ceiling, "DocumentWorkLimit");
    budget.start(100);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const std::string what(1, char('a' + i));
      EXPECT_EQ(budget.spend(what.c_str(), c.steps[i]), c.taken[i]) << i;
    }
    EXPECT_EQ(budget.used(), c.used);
    EXPECT_EQ(budget.wasCut(), *c.warning != 0);
    if (*c.warning) {
      EXPECT_EQ(budget.remaining(), 0);
      EXPECT_TRUE(budget.cut("later"));
      EXPECT_THAT(log.lines(), ElementsAre(std::string("WARN [CWorkBudget]page cut: work limit "
                                                       "reached.:") +
                                           c.warning));
    } else {
      EXPECT_TRUE(log.lines().empty());
    }
  }
}

TEST(WorkBudgetTest, EachPageStartsAfresh) {
  CWorkBudget budget;
  budget.start(100);
  EXPECT_FALSE(budget.spend("a", 101));
  budget.start(100);
  EXPECT_FALSE(budget.wasCut());
  EXPECT_TRUE(budget.spend("a", 100));
}

}  // namespace
}  // namespace vy
