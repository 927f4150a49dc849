#pragma once
// The WARN and ERROR lines that the process-wide log writer keeps, from the moment this object
// was made (as far as the writer still lists them).

#include <algorithm>
#include <string>
#include <vector>

#include "uLog.h"

namespace vy::test {

class LogLines {
 public:
  LogLines() : start_(log.listed()) {}
  std::vector<std::string> lines() const {
    const auto& all = log.list();
    size_t since = std::min(log.listed() - start_, all.size());
    return std::vector<std::string>(all.end() - static_cast<long>(since), all.end());
  }

 private:
  size_t start_;
};

}  // namespace vy::test
