#pragma once
// Whole files read for comparison in tests.

#include <cstdio>
#include <string>

namespace vy::test {

// The file's bytes; empty when it cannot be read.
inline std::string readFile(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

}  // namespace vy::test
