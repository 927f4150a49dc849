#include <cstdio>

int main() {
  std::puts("usage: vyn <result file> PrinterNames | PaperNames <printer index>");
  return 0;
}
