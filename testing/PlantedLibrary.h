#pragma once
// Runs one test of this test binary again in a child process whose current folder holds a
// planted library (VY_PLANTED_LIBRARY, built from PlantedLibrary.cpp) under a system library's
// name, with LD_LIBRARY_PATH holding an empty and a relative entry, both of which make the
// dynamic linker's search look in the current folder. The child's exit code is 77 when the
// planted library was loaded.

#include <unistd.h>

#include <filesystem>
#include <string>

#include "RunProgram.h"

namespace vy::test {

inline int runWithPlantedLibrary(const std::string& libraryName, const std::string& childTest) {
  char pattern[] = "/tmp/vyplantXXXXXX";
  const std::string folder = ::mkdtemp(pattern);
  std::filesystem::copy_file(VY_PLANTED_LIBRARY, folder + "/" + libraryName);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  int code = -2;
  {
    Child child({self, "--gtest_also_run_disabled_tests", "--gtest_filter=" + childTest},
                {"LD_LIBRARY_PATH=:.", "VY_PLANTED_CHILD=1"}, folder);
    code = child.wait(std::chrono::seconds(60));
  }
  std::filesystem::remove_all(folder);
  return code;
}

}  // namespace vy::test
