/*
 * Searches, splits, encodes and escapes text byte by byte, so UTF-8 passes through without being
 * decoded, except where text is converted to code page 932. readArgs builds on splitCommaText for
 * the part between its parentheses. The functions share no state and return new strings or lists,
 * with empty results where a bracket is missing.
 */
#include "uStrUtils.h"

#include <cstdlib>

#include "Codepage.h"

namespace vy {

bool CString::startsWith(std::string_view v, std::string_view find) {
  return v.substr(0, find.size()) == find;
}

bool CString::endsWith(std::string_view v, std::string_view find) {
  // The length is compared first because the unsigned subtraction would wrap round for a `find`
  // longer than `v`.
  return find.size() <= v.size() && v.substr(v.size() - find.size()) == find;
}

std::string CString::readBracket(std::string_view v) {
  size_t open = v.find('(');
  if (open == std::string_view::npos) return {};
  size_t close = v.find(')', open);
  if (close == std::string_view::npos) return {};
  // Searching backwards from the ")" finds the innermost "(": "a(b(c)d)" gives "c".
  size_t inner = v.rfind('(', close);
  return std::string(v.substr(inner + 1, close - inner - 1));
}

std::string CString::percentEncode(std::string_view text, bool (*keep)(unsigned char)) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // The loop variable is unsigned so that c >> 4 is a valid index for bytes from 0x80 up: "é"
  // becomes "%C3%A9".
  for (unsigned char c : text) {
    if (keep(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string CString::URLEncode(std::string_view text) {
  // Since "%" is encoded too, text that is already encoded is encoded again: "%20" becomes
  // "%2520".
  return percentEncode(text, [](unsigned char c) {
    return c >= 33 && c <= 126 && c != '"' && c != '#' && c != '\'' && c != '<' && c != '>' &&
           c != '%';
  });
}

std::string CString::toPAnsiString(std::string_view text) { return utf8ToCp932(text); }

std::string CString::programFiles() {
  const char* value = std::getenv("ProgramFiles");
  return value ? value : "";
}

StringList splitCommaText(std::string_view text) {
  StringList list;
  // The list ends at a NUL character, as a C string does.
  text = text.substr(0, text.find('\0'));
  auto blank = [](char c) { return c != '\0' && static_cast<unsigned char>(c) <= ' '; };
  size_t p = 0, n = text.size();
  // Reads past the end give NUL, which `blank` does not accept, so the skipping loops stop there
  // without a bounds check of their own.
  auto at = [&](size_t i) { return i < n ? text[i] : '\0'; };
  while (blank(at(p))) ++p;
  while (p < n) {
    std::string item;
    if (text[p] == '"') {
      ++p;
      while (p < n) {
        if (text[p] == '"') {
          // A doubled quote inside a quoted item stands for one quote. An item whose closing quote
          // is missing runs to the end of the text.
          if (at(p + 1) == '"') {
            item += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item += text[p++];
      }
    } else {
      size_t begin = p;
      while (p<n&& static_cast<unsigned char>(text[p])> ' ' && text[p] != ',') ++p;
      item = std::string(text.substr(begin, p - begin));
    }
    list.add(std::move(item));
    while (blank(at(p))) ++p;
    if (at(p) == ',') {
      // A comma as the last character leaves one empty item behind it, which the outer loop would
      // no longer reach: "a," gives "a" and "".
      if (p + 1 >= n) list.add("");
      do {
        ++p;
      } while (blank(at(p)));
    }
  }
  return list;
}

// "move(1,2) rest" gives the name "move", the items "1" and "2", and " rest" with its blank.
// Without both parentheses the whole result stays empty, the name too.
RStrArgsResult readArgs(std::string_view text) {
  RStrArgsResult result;
  std::string t = trimBlanks(text);
  size_t open = t.find('(');
  // The first ")" may stand before the "("; then there are no arguments.
  size_t close = t.find(')');
  if (open == std::string::npos || close == std::string::npos) return result;
  result.name = t.substr(0, open);
  if (close > open)
    result.args = splitCommaText(std::string_view(t).substr(open + 1, close - open - 1));
  result.remains = t.substr(close + 1);
  return result;
}

std::string escapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  constexpr char digits[] = "0123456789abcdef";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass, which keeps UTF-8 readable. A backslash passes as well, so the
    // result cannot be turned back for certain.
    if (byte >= 0x20 && byte != 0x7F) {
      out += c;
      continue;
    }
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\x";
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
  }
  return out;
}

}  // namespace vy
