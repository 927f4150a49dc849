/*
 * Keeps the running account of one page: start() picks the lower of limit and ceiling and clears
 * the account, then spend() and cut() test it before each step.
 */
#include "uWorkBudget.h"

#include "ViewerCaps.h"
#include "uLog.h"
#include "uTypeConv.h"

namespace vy {

void CWorkBudget::start(int64_t limit) {
  limit_ = limit > 0 ? limit : kDefaultLimit;
  setting_ = kPageSetting;
  if (ceiling_ >= 0 && ceiling_ < limit_) {
    limit_ = ceiling_;
    setting_ = ceilingSetting_;
  }
  used_ = 0;
  warned_ = false;
}

void CWorkBudget::setCeiling(int64_t units, const char* setting) {
  // Zero is a real ceiling, under which a page is refused its first step; only -1 means none.
  ceiling_ = units > 0 ? units : 0;
  ceilingSetting_ = setting;
}

void CWorkBudget::liftCeiling() { ceiling_ = -1; }

bool CWorkBudget::spend(const char* what, int64_t units) {
  if (cut(what)) return false;
  // A step is paid in full before it is taken: one that does not fit is not taken at all.
  if (units > limit_ - used_) {
    refuse(what);
    return false;
  }
  used_ += units > 0 ? units : 0;
  return true;
}

bool CWorkBudget::cut(const char* what) {
  if (used_ < limit_ && !warned_ && !cpuTimeCapReached()) return false;
  refuse(what);
  return true;
}

void CWorkBudget::refuse(const char* what) {
  if (warned_) return;
  // cut() reads this flag, so one refusal stops all later steps.
  warned_ = true;
  if (cpuTimeCapReached()) {
    log.warn("CWorkBudget", "page cut: the CPU time cap was reached.", what);
    return;
  }
  log.warn("CWorkBudget", "page cut: work limit reached.",
           std::string(what) + "/" + setting_ + " " + vstr(static_cast<long>(limit_)));
}

}  // namespace vy
