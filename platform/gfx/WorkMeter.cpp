/*
 * Keeps the current meter and print run per thread; each scope restores on destruction the value
 * it replaced, so scopes must end in reverse order.
 */
#include "WorkMeter.h"

#include <atomic>

namespace vy::gfx {

namespace {
thread_local WorkMeter* currentMeter = nullptr;
}  // namespace

WorkMeterScope::WorkMeterScope(WorkMeter* meter) : previous_(currentMeter) { currentMeter = meter; }

WorkMeterScope::~WorkMeterScope() { currentMeter = previous_; }

namespace {
std::atomic<uint64_t> lastRun{0};
thread_local uint64_t currentRun = 0;
}  // namespace

// The counter is shared across threads and incremented before use, so the first run is 1, never 0.
PrintRunScope::PrintRunScope() : previous_(currentRun) { currentRun = ++lastRun; }

PrintRunScope::~PrintRunScope() { currentRun = previous_; }

uint64_t PrintRunScope::current() { return currentRun; }

bool chargeWork(const char* what, int64_t units) {
  return !currentMeter || currentMeter->charge(what, units);
}

}  // namespace vy::gfx
