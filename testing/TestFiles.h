#pragma once
// Whole files and streams read for comparison in tests.

#include <unistd.h>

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

// What can be read from the descriptor until its end (a pipe's other end closed).
inline std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
  return text;
}

}  // namespace vy::test
