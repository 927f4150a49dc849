#include "uPSLAD64.h"

#include "uLog.h"

namespace vy {

namespace {
bool loaded = false;
}

void searchPslad() {
  log.check("pslad", "search.", loaded ? "loaded" : "not found");
}

bool psladLoaded() { return loaded; }

std::unique_ptr<CPSLAD64Print> createPsladPrint(CBook& book, int bookIndex) { return nullptr; }

}  // namespace vy
