#pragma once
// Generated text for tests: a piece repeated, and how often a text holds another.

#include <functional>
#include <string>

namespace vy::test {

inline std::string repeated(int times, const std::function<std::string(int)>& piece) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece(i);
  return out;
}

inline int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace vy::test
