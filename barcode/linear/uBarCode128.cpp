/*
 * Reads the data token by token, looks each token up in the current code set and appends the
 * elements of its value, while the check sum and the set state move along. A set change takes
 * effect only after its own token has been looked up, so a name must exist in the set that is
 * current when it is read. One unknown token ends the encoding with an empty pattern, because the
 * result is filled in only after the whole text has passed. The check value uses the same width
 * table and is turned back into token form for workSymbol.
 */
#include "uBarCode128.h"

#include <array>

#include "uTypeConv.h"

namespace vy {
namespace {

// Bar and space widths of values 0 to 102, six elements, eleven modules each.
constexpr const char* kWidths[103] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122", "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123", "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331", "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131"};
// Start and stop are element digits already, unlike kWidths, and are appended without
// appendElements. The start patterns are indexed by the set.
constexpr const char* kStart[3] = {"301612", "301216", "301252"};
constexpr const char* kStop = "3450103";

// The named characters of each set with their values, looked up by name (a table rather than
// the texts of all 103 values built and compared for every character).
struct RNamedValue {
  std::string_view name;
  int value;
};
// A name missing from a set's table is refused in that set: SHIFT is known in A and B but not in
// C, and no table holds the CODE name of its own set.
constexpr RNamedValue kNamesA[] = {
    {"NUL", 64},    {"SOH", 65},   {"STX", 66},  {"ETX", 67},  {"EOT", 68},   {"ENO", 69},
    {"ACK", 70},    {"BEL", 71},   {"BS", 72},   {"HT", 73},   {"LF", 74},    {"VT", 75},
    {"FF", 76},     {"CR", 77},    {"SO", 78},   {"SI", 79},   {"DLE", 80},   {"DC1", 81},
    {"DC2", 82},    {"DC3", 83},   {"DC4", 84},  {"NAK", 85},  {"SYN", 86},   {"ETB", 87},
    {"CAN", 88},    {"EM", 89},    {"SUB", 90},  {"ESC", 91},  {"FS", 92},    {"GS", 93},
    {"RS", 94},     {"US", 95},    {"FNC3", 96}, {"FNC2", 97}, {"SHIFT", 98}, {"CODEC", 99},
    {"CODEB", 100}, {"FNC4", 101}, {"FNC1", 102}};
constexpr RNamedValue kNamesB[] = {{"DEL", 95},   {"FNC3", 96},  {"FNC2", 97},   {"SHIFT", 98},
                                   {"CODEC", 99}, {"FNC4", 100}, {"CODEA", 101}, {"FNC1", 102}};
constexpr RNamedValue kNamesC[] = {{"CODEB", 100}, {"CODEA", 101}, {"FNC1", 102}};

// The text of value v in the set: its character, its two digits, or its name.
std::string valueText(TCode128Set set, int v) {
  if (set == TCode128Set::C) {
    // The leading zero is kept, so 7 gives "07". Values 100 to 102 go on to the names.
    if (v < 100) return std::string{char('0' + v / 10), char('0' + v % 10)};
  } else if (v < 64 || (set == TCode128Set::B && v < 95)) {
    // The character lies 32 above the value in both sets, so 33 is 'A'. Set A stops at 63, as its
    // values 64 to 95 are control characters with names.
    return std::string(1, char(' ' + v));
  }
  auto find = [v](const auto& names) {
    for (const RNamedValue& n : names)
      if (n.value == v) return std::string(n.name);
    return std::string();
  };
  return set == TCode128Set::A   ? find(kNamesA)
         : set == TCode128Set::B ? find(kNamesB)
                                 : find(kNamesC);
}

// Appends the bar and space elements of six widths.
void appendElements(std::string& p, std::string_view widths) {
  for (size_t i = 0; i < widths.size(); ++i) {
    int w = widths[i] - '0';
    // A bar of width w becomes 2w - 1 and a space 2w - 2, so odd digits are bars and even ones
    // spaces: "212222" gives "303232". The widths must start with a bar.
    p += char('0' + 2 * w - (i % 2 == 0 ? 1 : 2));
  }
}

// The check character in the token syntax.
std::string tokenText(const std::string& text) {
  if (text == "<") return "<<";
  if (text == ">") return ">>";
  // No name starts with a digit, so a longer text that does is a digit pair of set C and stays
  // without brackets.
  if (text.size() > 1 && !(text[0] >= '0' && text[0] <= '9')) return "<" + text + ">";
  return text;
}

size_t posFrom(std::string_view text, std::string_view what, size_t from) {
  return from > text.size() ? std::string_view::npos : text.find(what, from);
}

// Position and length of the next set token at or after `from`; npos when none.
std::pair<size_t, size_t> nextSetToken(std::string_view text, size_t from) {
  size_t shift = posFrom(text, "<SHIFT>", from);
  size_t code = posFrom(text, "<CODE", from);
  while (code != std::string_view::npos) {
    // The length is tested first so that both reads stay inside the text. A "<CODE" that goes on
    // differently, such as "<CODEX>", is passed over and the search resumes one character later.
    if (code + 7 <= text.size() && text[code + 5] >= 'A' && text[code + 5] <= 'C' &&
        text[code + 6] == '>')
      break;
    code = posFrom(text, "<CODE", code + 1);
  }
  if (shift == std::string_view::npos && code == std::string_view::npos) return {code, 0};
  // The earlier token wins. Both forms are seven characters long.
  if (code == std::string_view::npos || (shift != std::string_view::npos && shift < code))
    return {shift, 7};
  return {code, 7};
}

}  // namespace

int FindCode128Value(TCode128Set set, std::string_view token) {
  if (token.empty()) return -1;
  if (set == TCode128Set::C) {
    // A lone digit, or a pair with a non-digit in it, goes on to the names of set C, matches none
    // and gives -1.
    if (token.size() == 2 && token[0] >= '0' && token[0] <= '9' && token[1] >= '0' &&
        token[1] <= '9')
      return (token[0] - '0') * 10 + (token[1] - '0');
  } else if (token.size() == 1) {
    // Set A: space to underscore; set B: space to tilde.
    const unsigned char c = static_cast<unsigned char>(token[0]);
    // The comparison is unsigned so that bytes from 0x80 up lie above the last character instead
    // of turning negative.
    const unsigned char last = set == TCode128Set::A ? '_' : '~';
    return c >= ' ' && c <= last ? c - ' ' : -1;
  }
  auto find = [token](const auto& names) {
    for (const RNamedValue& n : names)
      if (n.name == token) return n.value;
    return -1;
  };
  return set == TCode128Set::A   ? find(kNamesA)
         : set == TCode128Set::B ? find(kNamesB)
                                 : find(kNamesC);
}

std::string StripSetTokens(std::string_view text) {
  std::string out;
  size_t from = 0;
  for (;;) {
    auto [pos, len] = nextSetToken(text, from);
    if (pos == std::string_view::npos) break;
    // Text between two tokens is copied unchanged; the rest after the last token follows below the
    // loop.
    out += text.substr(from, pos - from);
    from = pos + len;
  }
  out += text.substr(std::min(from, text.size()));
  return out;
}

RBarEncoding EncodeCODE128(const RBarInput& in) {
  RBarEncoding out;
  const std::string& code = in.code;
  if (code.empty()) return out;
  // Any start character outside A to C falls back to A, which also keeps the cast and the index
  // into kStart in range.
  const char startChar = in.startChar >= 'A' && in.startChar <= 'C' ? in.startChar : 'A';
  TCode128Set set = static_cast<TCode128Set>(startChar - 'A');
  bool shifted = false;
  TCode128Set shiftedFrom = set;
  // The check sum and the weights are kept modulo 103 as they go (the check character is the
  // sum modulo 103), so that no length of data overflows them. The start character's value is
  // 103 + set.
  int sum = static_cast<int>(set);
  int weight = 0;
  std::string p = kStart[static_cast<int>(set)];
  // An upper bound: a token uses at least one character of data and adds six elements, the check
  // character adds six more and the stop seven.
  p.reserve(p.size() + 6 * (code.size() + 1) + 7);
  std::string token;

  size_t i = 0;
  while (i < code.size()) {
    token.clear();
    const bool last = i + 1 >= code.size();
    // The doubled "<<" has to be tested before the named form, which would otherwise read it as
    // the start of a name.
    if (code[i] == '<' && !last && code[i + 1] == '<') {
      token = '<';
      i += 2;
    } else if (code[i] == '<' && !last) {
      // Without a closing '>' the rest of the data is taken as the name. Upper-casing lets
      // "<fnc1>" match the tables.
      size_t close = code.find('>', i + 1);
      size_t end = close == std::string::npos ? code.size() : close;
      token = upperAscii(code.substr(i + 1, end - i - 1));
      i = close == std::string::npos ? code.size() : close + 1;
    } else if (code[i] == '>' && !last) {
      token = code[i + 1];
      i += 2;
    } else if ((code[i] == '<' || code[i] == '>') && last) {
      i += 1;  // an empty token: refused below
    } else if (set == TCode128Set::C) {
      // At the end of the data assign takes what is left, so an odd last digit becomes a
      // one-character token and the whole code is refused.
      token.assign(code, i, 2);
      i += token.size();
    } else {
      token = code[i];
      i += 1;
    }
    const int value = FindCode128Value(set, token);
    if (value < 0) return out;
    // The first data character has weight 1. "A" started in set B sums to 1 + 33 * 1 = 34, the
    // same as (104 + 33) modulo 103. Weight 103 wraps to 0 and adds nothing, as it would
    // unreduced.
    weight = (weight + 1) % 103;
    sum = (sum + value * weight) % 103;
    appendElements(p, kWidths[value]);

    // A shift lasts for one following token, after which the last branch restores shiftedFrom. A
    // second SHIFT while one is active changes nothing, and a CODE token cancels the shift and
    // sets the set for good. SHIFT is never found in set C, so swapping A and B covers every case.
    if (token == "SHIFT") {
      if (!shifted) {
        shifted = true;
        shiftedFrom = set;
        set = set == TCode128Set::A ? TCode128Set::B : TCode128Set::A;
      }
    } else if (token == "CODEA" || token == "CODEB" || token == "CODEC") {
      set = static_cast<TCode128Set>(token[4] - 'A');
      shifted = false;
    } else if (shifted) {
      set = shiftedFrom;
      shifted = false;
    }
  }
  const int check = sum;
  appendElements(p, kWidths[check]);
  p += kStop;
  out.pattern = std::move(p);
  out.startChar = startChar;
  out.checkValue = check;
  // The check value is spelled in the set that is current after the last token: 34 is "B" in sets
  // A and B but "34" in set C.
  out.workSymbol = std::string(1, startChar) + code + tokenText(valueText(set, check));
  out.symbol = StripSetTokens(code);
  return out;
}

}  // namespace vy
