#include "uWorkBudget.h"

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
  ceiling_ = units > 0 ? units : 0;
  ceilingSetting_ = setting;
}

void CWorkBudget::liftCeiling() { ceiling_ = -1; }

bool CWorkBudget::spend(const char* what, int64_t units) {
  if (cut(what)) return false;
  used_ += units;
  return true;
}

bool CWorkBudget::cut(const char* what) {
  if (used_ < limit_) return false;
  if (!warned_) {
    warned_ = true;
    log.warn("CWorkBudget", "page cut: work limit reached.",
             std::string(what) + "/" + setting_ + " " + vstr(static_cast<long>(limit_)));
  }
  return true;
}

}  // namespace vy
