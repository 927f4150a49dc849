#pragma once
// The WARN and ERROR lines that the process-wide log writer keeps, from the moment this object
// was made.

#include <string>
#include <vector>

#include "uLog.h"

namespace vy::test {

class LogLines {
 public:
  LogLines() : start_(log.list().size()) {}
  std::vector<std::string> lines() const {
    const auto& all = log.list();
    return std::vector<std::string>(all.begin() + static_cast<long>(start_), all.end());
  }

 private:
  size_t start_;
};

}  // namespace vy::test
