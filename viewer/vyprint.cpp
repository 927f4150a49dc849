#include <cstdio>

int main() {
  std::puts("usage: vyprint <document> [-s session] [-bu base-url] [-ln ja|en] [-pn printer] "
            "[-v version] [-pdf file]");
  return 0;
}
