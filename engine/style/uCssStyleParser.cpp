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

void TCssStyleParser::AddStyle(std::string_view StyleString) {
  std::string s = trimBlanks(replaceLineBreaks(StyleString));
  while (s.size() >= 7) {
    size_t end = 0;
    while (end < s.size() && !isBlank(s[end]) && s[end] != '{') {
      char c = s[end];
      if (c == '}' || c == ';' || c == ',' || c == '=') return;
      ++end;
    }
    std::string selector = s.substr(0, end);
    if (selector.size() < 2) return;
    size_t open = end;
    while (open < s.size() && isBlank(s[open])) ++open;
    if (open >= s.size() || s[open] != '{') return;
    size_t close = s.find('}', open + 1);
    // A body without its closing brace runs to the end of the text, and the reading ends.
    std::string_view body = std::string_view(s).substr(
        open + 1, (close == std::string::npos ? s.size() : close) - open - 1);
    if (body.find_first_of("{=") != std::string_view::npos) return;
    StringList declarations = declarationList(body);
    if (declarations.empty()) return;
    if (log.isDebug)
      log.debug("TCssStyleParser", "AddStyle.StyleName",
                selector + " ," + std::to_string(declarations.size()));
    styles_.push_back({std::move(selector), std::move(declarations)});
    if (close == std::string::npos) return;
    s = trimBlanks(std::string_view(s).substr(close + 1));
  }
}

const StringList* TCssStyleParser::GetStyle(std::string_view StyleName) const {
  if (log.isTrace) log.start("TCssStyleParser", "GetStyle.", StyleName);
  const StringList* found = nullptr;
  for (const Rule& rule : styles_) {
    if (equalsIgnoreCase(rule.selector, StyleName)) {
      found = &rule.declarations;
      break;
    }
  }
  if (log.isTrace)
    log.fin("TCssStyleParser", "GetStyle.", std::to_string(found ? found->size() : 0));
  return found;
}

}  // namespace vy
