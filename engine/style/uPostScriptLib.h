#pragma once
// Font names: documents may name a font by its PostScript name, while text layout selects
// fonts by family name. `TFontNameList` lists every installed family with the PostScript name
// read from its font's "name" table, and `toWindowsFontName` turns a "font-family" item into
// the family name to use.
//
// One list serves the process, built at the first `toWindowsFontName` and kept: fonts
// installed later are not seen. Safe to call from any thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vy {

class TFontNameList {
 public:
  // Lists the installed families in fontconfig's order.
  void Create();
  int getSize() const { return static_cast<int>(listWinName.size()); }
  const std::string& getPostscriptName(int index) const { return listPostscriptName.at(index); }
  const std::string& getWindowsFontName(int index) const { return listWinName.at(index); }
  // The name itself when it is a family name of the list; else the family of the first font
  // whose PostScript name it is; else the name unchanged. Exact, case-sensitive comparisons.
  std::string toWindowsFontName(std::string_view name) const;

 private:
  std::vector<std::string> listPostscriptName;  // empty where a font has none
  std::vector<std::string> listWinName;
};

// `toWindowsFontName` of the process's list.
std::string toWindowsFontName(std::string_view name);

// The PostScript name of the font that a family name selects; empty when it has none.
std::string readPostscriptName(std::string_view family);

// The PostScript name (name ID 6) in a "name" table: the first such record in table order,
// decoded by its platform and encoding (Macintosh: one byte per character; Unicode and
// Windows: UTF-16 big-endian). Empty when there is none or the table is cut short.
std::string postscriptNameFromNameTable(std::span<const uint8_t> table);

}  // namespace vy
