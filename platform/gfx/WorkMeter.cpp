#include "WorkMeter.h"

namespace vy::gfx {

namespace {
thread_local WorkMeter* currentMeter = nullptr;
}  // namespace

WorkMeterScope::WorkMeterScope(WorkMeter* meter) : previous_(currentMeter) { currentMeter = meter; }

WorkMeterScope::~WorkMeterScope() { currentMeter = previous_; }

bool chargeWork(const char* what, int64_t units) {
  return !currentMeter || currentMeter->charge(what, units);
}

}  // namespace vy::gfx
