#pragma once
// The printer vendor's settings library ("libpslad.so"), found and loaded once at start. It
// exports eight functions with C linkage: numbers are 32-bit integers, texts zero-terminated
// UTF-8, results of 0 mean failure. It is searched in "<program folder>/vy3/", then on the
// system library path, never in the current folder: a document opened from a downloads folder
// must not load a library planted beside it. Once loaded it stays loaded until the process ends.
//
// When the library is not there every document prints through the GDI+ engine.

#include <cstdint>
#include <string>

namespace vy {

extern "C" {
typedef int32_t (*TfxPAPI_Create)(int32_t hwnd, const char* lpDevice, int32_t iDBSwitch);
typedef int32_t (*TfxPAPI_SetEX)(int32_t hAPI, const char* setting);
typedef int32_t (*TfxPAPI_CreateDC)(int32_t hAPI);
typedef int32_t (*TfxPAPI_Destroy)(int32_t hAPI);
typedef int32_t (*TfxPAPI_DeleteDC)(int32_t hAPI);
typedef int32_t (*TfxPAPI_SetDefaultPrinter)(int32_t hAPI, int32_t prompt);
typedef int32_t (*TfxPAPI_ResetDefaultPrinter)(int32_t hAPI);
typedef int32_t (*TfxPAPI_SetFormEX2)(const char* lpDevice, int32_t iDBSwitch, int32_t iHeight,
                                      int32_t iWidth, const char* pName, int32_t iDefineUnit,
                                      int32_t iSharingOption);
}

// The library's functions; null where the library has none of that name.
struct TPsladFunctions {
  TfxPAPI_Create fxPAPI_Create = nullptr;
  TfxPAPI_SetEX fxPAPI_SetEX = nullptr;
  TfxPAPI_CreateDC fxPAPI_CreateDC = nullptr;
  TfxPAPI_Destroy fxPAPI_Destroy = nullptr;
  TfxPAPI_DeleteDC fxPAPI_DeleteDC = nullptr;  // looked up, never called
  TfxPAPI_SetDefaultPrinter fxPAPI_SetDefaultPrinter = nullptr;
  TfxPAPI_ResetDefaultPrinter fxPAPI_ResetDefaultPrinter = nullptr;
  TfxPAPI_SetFormEX2 fxPAPI_SetFormEX2 = nullptr;
};

// The library's file name, in the install folder and on the system library path.
inline constexpr const char* psladFileName = "libpslad.so";

// Searches and loads the library; run once at start, before the main window exists.
// `programFolder` ends with "/".
void searchPslad(const std::string& programFolder);
// Loads the library at this path and looks up its functions; true when the three that a print
// needs (create, setting, device context) are there. A path with a folder must name a file; a
// bare name goes through the dynamic linker's search, which is refused while LD_LIBRARY_PATH
// names the current folder (an empty or relative entry). The library stays loaded either way.
bool loadPsladDll(const std::string& path);
// The library was loaded with every function a print needs.
bool psladLoaded();
// The functions of the loaded library.
const TPsladFunctions& psladFunctions();

}  // namespace vy
