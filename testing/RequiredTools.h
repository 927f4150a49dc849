#pragma once
// A test that needs an outside tool (rsvg-convert, pdftoppm, ...) or the private CUPS
// scheduler skips without it when a developer runs a test binary by hand. Under
// scripts/test.sh, which installs every dependency and starts the scheduler, it must not pass
// quietly untested: that script sets VY_REQUIRE_ALL_TOOLS=1 and the same check fails the test.
//
// Usage, in a test body or a fixture's SetUp:
//   VY_REQUIRE(std::getenv("CUPS_SERVER"), "CUPS_SERVER is not set: start scripts/cupsd-test.sh");

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace vy::testing {

inline bool allToolsRequired() {
  const char* value = std::getenv("VY_REQUIRE_ALL_TOOLS");
  return value && *value && std::string_view(value) != "0";
}

}  // namespace vy::testing

// The switch keeps an `else` after the macro from binding to its inner `if`.
#define VY_REQUIRE(condition, message)                                       \
  switch (0)                                                                 \
  case 0:                                                                    \
  default:                                                                   \
    if (condition) {                                                         \
    } else if (::vy::testing::allToolsRequired())                            \
      GTEST_FAIL() << message << " (required: VY_REQUIRE_ALL_TOOLS is set)"; \
    else GTEST_SKIP() << message
