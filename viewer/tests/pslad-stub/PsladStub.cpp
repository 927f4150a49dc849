// A stand-in for the printer vendor's settings library, for the tests. Every call is appended to
// the file VY_PSLAD_STUB_LOG names, one line each, as the call was written:
//   fxPAPI_Create(0, "vy-many", 3)
// Environment, read at each call:
//   VY_PSLAD_STUB_REFUSE     function names, comma-separated, that answer 0 (failure)
//   VY_PSLAD_STUB_LPOPTIONS  a CUPS lpoptions file: fxPAPI_SetDefaultPrinter (handle, 1) makes
//                            the device the user's default there, with each setting taken (a
//                            "name=value" text) as its option; fxPAPI_ResetDefaultPrinter
//                            leaves it so.
// fxPAPI_SetEX takes only settings of the form "name=value".
// Built without some functions when VY_PSLAD_STUB_WITHOUT_CREATEDC (a required one) or
// VY_PSLAD_STUB_WITHOUT_OPTIONAL (every optional one) is defined.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int32_t apiHandle = 7;

std::string device;
std::vector<std::string> settings;

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string quoted(const char* text) { return text ? "\"" + std::string(text) + "\"" : "null"; }

void record(const std::string& call) {
  std::string path = env("VY_PSLAD_STUB_LOG");
  if (path.empty()) return;
  if (FILE* f = std::fopen(path.c_str(), "a")) {
    std::fprintf(f, "%s\n", call.c_str());
    std::fclose(f);
  }
}

bool refused(const char* function) {
  std::string list = "," + env("VY_PSLAD_STUB_REFUSE") + ",";
  return list.find("," + std::string(function) + ",") != std::string::npos;
}

int32_t answer(const char* function, int32_t value) { return refused(function) ? 0 : value; }

[[maybe_unused]] void makeDefault() {
  std::string path = env("VY_PSLAD_STUB_LPOPTIONS");
  if (path.empty()) return;
  std::vector<std::string> kept;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string kind, name;
    words >> kind >> name;
    if (name == device) continue;
    if (kind == "Default") line.replace(0, 7, "Dest");
    kept.push_back(line);
  }
  in.close();
  std::string mine = "Default " + device;
  for (const std::string& s : settings) mine += " " + s;
  kept.push_back(mine);
  std::ofstream out(path, std::ios::trunc);
  for (const std::string& line : kept) out << line << "\n";
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t fxPAPI_Create(int32_t hwnd, const char* lpDevice,
                                                             int32_t iDBSwitch) {
  record("fxPAPI_Create(" + std::to_string(hwnd) + ", " + quoted(lpDevice) + ", " +
         std::to_string(iDBSwitch) + ")");
  device = lpDevice ? lpDevice : "";
  settings.clear();
  return answer("fxPAPI_Create", apiHandle);
}

__attribute__((visibility("default"))) int32_t fxPAPI_SetEX(int32_t hAPI, const char* setting) {
  record("fxPAPI_SetEX(" + std::to_string(hAPI) + ", " + quoted(setting) + ")");
  std::string text = setting ? setting : "";
  if (text.find('=') == std::string::npos || text.front() == '=') return 0;
  settings.push_back(text);
  return answer("fxPAPI_SetEX", 1);
}

#ifndef VY_PSLAD_STUB_WITHOUT_CREATEDC
__attribute__((visibility("default"))) int32_t fxPAPI_CreateDC(int32_t hAPI) {
  record("fxPAPI_CreateDC(" + std::to_string(hAPI) + ")");
  constexpr int32_t deviceContext = 42;
  return answer("fxPAPI_CreateDC", deviceContext);
}
#endif

#ifndef VY_PSLAD_STUB_WITHOUT_OPTIONAL
__attribute__((visibility("default"))) int32_t fxPAPI_Destroy(int32_t hAPI) {
  record("fxPAPI_Destroy(" + std::to_string(hAPI) + ")");
  return answer("fxPAPI_Destroy", 1);
}

__attribute__((visibility("default"))) int32_t fxPAPI_DeleteDC(int32_t hAPI) {
  record("fxPAPI_DeleteDC(" + std::to_string(hAPI) + ")");
  return 1;
}

__attribute__((visibility("default"))) int32_t fxPAPI_SetDefaultPrinter(int32_t hAPI,
                                                                        int32_t prompt) {
  record("fxPAPI_SetDefaultPrinter(" + std::to_string(hAPI) + ", " + std::to_string(prompt) + ")");
  if (refused("fxPAPI_SetDefaultPrinter")) return 0;
  if (prompt == 1) makeDefault();
  return 1;
}

__attribute__((visibility("default"))) int32_t fxPAPI_ResetDefaultPrinter(int32_t hAPI) {
  record("fxPAPI_ResetDefaultPrinter(" + std::to_string(hAPI) + ")");
  return 1;
}

__attribute__((visibility("default"))) int32_t fxPAPI_SetFormEX2(const char* lpDevice,
                                                                 int32_t iDBSwitch, int32_t iHeight,
                                                                 int32_t iWidth, const char* pName,
                                                                 int32_t iDefineUnit,
                                                                 int32_t iSharingOption) {
  record("fxPAPI_SetFormEX2(" + quoted(lpDevice) + ", " + std::to_string(iDBSwitch) + ", " +
         std::to_string(iHeight) + ", " + std::to_string(iWidth) + ", " + quoted(pName) + ", " +
         std::to_string(iDefineUnit) + ", " + std::to_string(iSharingOption) + ")");
  return 1;
}
#endif
}
