#include "uWorkBudget.h"

#include "uLog.h"
#include "uTypeConv.h"

namespace vy {

void CWorkBudget::start(int64_t limit) {
  limit_ = limit > 0 ? limit : kDefaultLimit;
  used_ = 0;
  warned_ = false;
}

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
             std::string(what) + "/" + vstr(static_cast<long>(limit_)));
  }
  return true;
}

}  // namespace vy
