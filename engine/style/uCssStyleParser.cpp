#include "uCssStyleParser.h"

#include "uLog.h"

namespace vy {

namespace {

bool isBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string replaceLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += ' ';
      ++i;
    } else if (text[i] == '\n') {
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

// The body cut at every ";", each piece trimmed; the piece after the last ";" counts only
// when it is not blank.
StringList declarationList(std::string_view body) {
  StringList list;
  list.nameValueSeparator = ':';
  size_t begin = 0;
  for (size_t semicolon; (semicolon = body.find(';', begin)) != std::string_view::npos;
       begin = semicolon + 1)
    list.add(trimBlanks(body.substr(begin, semicolon - begin)));
  std::string last = trimBlanks(body.substr(begin));
  if (!last.empty()) list.add(std::move(last));
  return list;
}

}  // namespace

int64_t TCssStyleParser::AddStyle(std::string_view StyleString, int64_t budget, bool* cut) {
  const std::string text = replaceLineBreaks(StyleString);
  int64_t spent = 0;
  // The rest of the text still to read: read from where the last rule ended, never copied.
  std::string_view s = blankTrimmed(text);
  while (s.size() >= 7) {
    if (spent >= budget) {
      if (cut) *cut = true;
      break;
    }
    size_t end = 0;
    while (end < s.size() && !isBlank(s[end]) && s[end] != '{') {
      char c = s[end];
      if (c == '}' || c == ';' || c == ',' || c == '=') return spent;
      ++end;
    }
    if (end < 2) return spent;
    std::string_view selector = s.substr(0, end);
    size_t open = end;
    while (open < s.size() && isBlank(s[open])) ++open;
    if (open >= s.size() || s[open] != '{') return spent;
    size_t close = s.find('}', open + 1);
    // A body without its closing brace runs to the end of the text, and the reading ends.
    const size_t ruleEnd = close == std::string_view::npos ? s.size() : close;
    std::string_view body = s.substr(open + 1, ruleEnd - open - 1);
    spent += static_cast<int64_t>(1 + ruleEnd / kRuleBytesPerUnit);
    if (body.find_first_of("{=") != std::string_view::npos) return spent;
    StringList declarations = declarationList(body);
    if (declarations.empty()) return spent;
    if (log.isDebug)
      log.debug("TCssStyleParser", "AddStyle.StyleName",
                std::string(selector) + " ," + std::to_string(declarations.size()));
    const Rule& rule = styles_.emplace_back(Rule{std::string(selector), std::move(declarations)});
    // The first of two rules for one selector is the one found.
    firstRules_.try_emplace(upperAscii(selector), &rule.declarations);
    if (close == std::string_view::npos) break;
    s = blankTrimmed(s.substr(close + 1));
  }
  return spent;
}

const StringList* TCssStyleParser::GetStyle(std::string_view StyleName) const {
  if (log.isTrace) log.start("TCssStyleParser", "GetStyle.", StyleName);
  const auto rule = firstRules_.find(upperAscii(StyleName));
  const StringList* found = rule == firstRules_.end() ? nullptr : rule->second;
  if (log.isTrace)
    log.fin("TCssStyleParser", "GetStyle.", std::to_string(found ? found->size() : 0));
  return found;
}

}  // namespace vy
