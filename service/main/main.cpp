#include <cstdio>

int main() {
  std::puts("vy-service: the local print service (HTTP and WebSocket on localhost:2070)");
  return 0;
}
