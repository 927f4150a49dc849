// A library planted in a folder under the name of a system library: loading it ends the
// process at once with exit code 77, so a test sees whether a program reached for it.

#include <unistd.h>

namespace {

[[gnu::constructor]] void plantedLibraryLoaded() { _exit(77); }

}  // namespace
