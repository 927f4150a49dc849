#pragma once
// The work one page may cost. Every element drawn (a use target too), style rule read and
// declaration applied (one more per 64 bytes of either), id filed and transform function
// takes one unit, a background, a page of its own, a hundred, an include one for every 64 bytes of
// its file and one for every node it copies; what one element holds counts too: a path segment and
// a gradient stop read one unit each, ten characters of text laid out one, a query update read one
// (one more per 64 bytes of its attributes and text). What is drawn is charged by the drawing layer
// as it draws it (platform/gfx/WorkMeter.h: segments, glyphs, stops written, pixels, replays),
// through the meter that the page renderer sets on this budget. Each step is paid before it is
// taken, and in full: a step that does not fit in what the page has left is refused, charged
// nothing, and cuts the page, so that no page costs more than its limit. A cut page refuses every
// later step and ends with what it has, with one warning. The document goes on with its next page.
// Pages that real editors write stay far below the default limit; small documents whose references
// fan out (ten uses of ten uses of ...) meet it within a second. A print run may lower the limit of
// the pages it renders to what its document has left (a ceiling); a page cut there is cut by the
// document's setting, which the cut names. Once the process has reached its CPU time cap
// (ViewerCaps.h) every page is cut at its next step, and the run ends as a failed one.

#include <cstdint>

namespace vy {

class CWorkBudget {
 public:
  static constexpr int64_t kDefaultLimit = 200'000;
  static constexpr int64_t kPageCost = 100;
  // The setting that the page limit comes from.
  static constexpr const char* kPageSetting = "PageWorkLimit";

  // A fresh budget for the next page: `limit`, or the ceiling when that is lower.
  void start(int64_t limit);
  // The pages started from now on may cost at most `units` (at least 0), the bound of
  // `setting` (a static text); lifted by `liftCeiling`.
  void setCeiling(int64_t units, const char* setting);
  void liftCeiling();
  // A step of `what` worth `units`, paid before it is taken: false (logged once per page), and
  // nothing charged, when it does not fit in what the page has left or the page is cut. The
  // first step refused cuts the page.
  bool spend(const char* what, int64_t units = 1);
  // True (logged once per page) when the page is cut or has spent its whole budget: the caller
  // stops there.
  bool cut(const char* what);
  int64_t used() const { return used_; }
  // The units still to spend on this page (0 once it is cut).
  int64_t remaining() const { return used_ < limit_ && !warned_ ? limit_ - used_ : 0; }
  // This page was cut: a step was refused.
  bool wasCut() const { return warned_; }
  // The limit of this page and the setting that it comes from.
  int64_t limit() const { return limit_; }
  const char* limitSetting() const { return setting_; }

 private:
  void refuse(const char* what);

  int64_t limit_ = kDefaultLimit;
  int64_t used_ = 0;
  bool warned_ = false;
  const char* setting_ = kPageSetting;
  int64_t ceiling_ = -1;  // none
  const char* ceilingSetting_ = kPageSetting;
};

}  // namespace vy
