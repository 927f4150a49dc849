#pragma once
// String helpers of the document engine, and `readArgs` for texts of the form name(a,b) rest.

#include <string>
#include <string_view>

#include "uTypeConv.h"

namespace vy {

class CString {
 public:
  static bool startsWith(std::string_view v, std::string_view find);
  static bool endsWith(std::string_view v, std::string_view find);
  // The text between the innermost "(" before the first ")" that follows a "(", and that ")".
  static std::string readBracket(std::string_view v);
  // Percent-encoding of the UTF-8 bytes: 33..126 stay except '"', '#', '\'', '<', '>', '%'.
  static std::string URLEncode(std::string_view text);
  // Percent-encoding with upper-case digits of every byte that `keep` refuses.
  static std::string percentEncode(std::string_view text, bool (*keep)(unsigned char));
  // A copy of the text in code page 932, for outside interfaces that take ANSI text.
  static std::string toPAnsiString(std::string_view text);
  // The value of the environment variable "ProgramFiles", empty when unset.
  static std::string programFiles();
};

struct RStrArgsResult {
  std::string name;
  StringList args;
  std::string remains;
};

// Splits items the way a comma text is split: commas or blanks separate items, a double-quoted
// item may hold both, and an empty item between two commas is kept.
StringList splitCommaText(std::string_view text);

RStrArgsResult readArgs(std::string_view text);

// The text with its control characters written as backslash escapes ("\n", "\t", "\x1b"), so
// that a message that names a file or a value stays one line and acts on no terminal.
std::string escapeControls(std::string_view text);

}  // namespace vy
