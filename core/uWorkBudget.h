#pragma once
// The work one page may cost. Every element drawn (a use target too), style rule read and
// declaration applied (one more per 64 bytes of either), id filed and transform function
// takes one unit, a background or an include, which are pages or documents of their own, a
// hundred; what one element holds counts too: a path segment and a gradient stop read one unit
// each, ten characters of text laid out one, a query update read one (one more per 64 bytes of
// its attributes and text). What is drawn is charged by the drawing layer as it draws it
// (platform/gfx/WorkMeter.h: segments, glyphs, stops written, pixels, replays), through the meter
// that the page renderer sets on this budget. Past the limit the page is cut: every later step is
// refused and the page ends with what it has, with one warning. The document goes on with its
// next page. Pages that real editors write stay far below the default limit; small documents
// whose references fan out (ten uses of ten uses of ...) meet it within a second.

#include <cstdint>

namespace vy {

class CWorkBudget {
 public:
  static constexpr int64_t kDefaultLimit = 200'000;
  static constexpr int64_t kPageCost = 100;

  // A fresh budget for the next page.
  void start(int64_t limit);
  // A step of `what` worth `units`; false (logged once per page) when the page is past its
  // budget.
  bool spend(const char* what, int64_t units = 1);
  // True (logged once per page) when the page is past its budget: the caller stops there.
  bool cut(const char* what);
  int64_t used() const { return used_; }
  // The units still to spend on this page (0 when it is past its budget).
  int64_t remaining() const { return used_ < limit_ ? limit_ - used_ : 0; }

 private:
  int64_t limit_ = kDefaultLimit;
  int64_t used_ = 0;
  bool warned_ = false;
};

}  // namespace vy
