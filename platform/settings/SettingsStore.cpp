#include "SettingsStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string_view>

#include "Folders.h"
#include "LocalFile.h"
#include "WholeFile.h"

namespace vy {
namespace {

std::mutex cacheMutex;

// The parsed files of this process, by path.
std::map<std::string, std::shared_ptr<const SettingsStore::Parsed>>& fileCache() {
  static std::map<std::string, std::shared_ptr<const SettingsStore::Parsed>> cache;
  return cache;
}

std::mutex sinkMutex;
SettingsStore::LogSink currentSink = nullptr;
// Lines from before a program connected its log; a few are enough.
std::vector<std::string> waitingLines;
constexpr size_t kMaxWaitingLines = 8;

void logLine(const std::string& line) {
  SettingsStore::LogSink sink;
  {
    std::lock_guard lock(sinkMutex);
    sink = currentSink;
    if (!sink) {
      if (waitingLines.size() < kMaxWaitingLines) waitingLines.push_back(line);
      return;
    }
  }
  sink(line);
}

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// Values may hold any text; a line break or backslash is escaped so one value stays one line,
// and blanks at either end so that reading does not take them for the file's own.
std::string escape(const std::string& value) {
  size_t first = 0, last = value.size();
  while (first < last && blank(value[first])) ++first;
  while (last > first && blank(value[last - 1])) --last;
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (i < first || i >= last) out += '\\';
        out += c;
    }
  }
  return out;
}

// A value's text in the file without the blanks around it; a blank escaped by a backslash is
// the value's own.
std::string_view valueText(std::string_view text) {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) {
    size_t slashes = 0;
    while (slashes + 1 < text.size() && text[text.size() - 2 - slashes] == '\\') ++slashes;
    if (slashes % 2 == 1) break;
    text.remove_suffix(1);
  }
  return text;
}

// The escapes that `escape` writes, and no others: "\\" is one backslash, "\n" and "\r" a line
// break, a backslash before a blank or a tab keeps it; any other backslash is itself, so that a
// hand-written "pa\ss" or "C:\Users" reads as it is written.
std::string unescape(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    const char next = i + 1 < value.size() ? value[i + 1] : '\0';
    if (value[i] != '\\' || (next != '\\' && next != 'n' && next != 'r' && !blank(next))) {
      out += value[i];
      continue;
    }
    out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    ++i;
  }
  return out;
}

// The edits (a character put in, left out or changed) between two names, in any letter case;
// a large number for names too long to compare.
size_t editDistance(std::string_view a, std::string_view b) {
  constexpr size_t kLongest = 64;
  if (a.size() > kLongest || b.size() > kLongest) return SIZE_MAX;
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      const size_t change = diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1);
      row[j] = std::min({change, above + 1, row[j - 1] + 1});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Orders (section, name) pairs as the store compares names.
struct PairNoCase {
  bool operator()(const std::pair<std::string, std::string>& a,
                  const std::pair<std::string, std::string>& b) const {
    const SettingsStore::NoCase less;
    if (less(a.first, b.first)) return true;
    if (less(b.first, a.first)) return false;
    return less(a.second, b.second);
  }
};

// Whether the section `key` is `parent` itself or lies below it.
bool atOrBelow(std::string_view key, std::string_view parent) {
  if (key.size() < parent.size() || !equalNoCase(key.substr(0, parent.size()), parent))
    return false;
  return key.size() == parent.size() || key[parent.size()] == '\\';
}

// A value as a log line may show it: at most 40 bytes (cut before a character, not inside it,
// "..." after a cut), control characters as "?".
std::string valueExcerpt(std::string_view text) {
  constexpr size_t kShown = 40;
  std::string out;
  size_t shown = text.size();
  if (shown > kShown) {
    shown = kShown;
    while (shown > 0 && (static_cast<unsigned char>(text[shown]) & 0xC0) == 0x80) --shown;
  }
  for (char c : text.substr(0, shown))
    out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  return out + (shown < text.size() ? "..." : "");
}

}  // namespace

void SettingsStore::setLogSink(LogSink sink) {
  std::vector<std::string> lines;
  {
    std::lock_guard lock(sinkMutex);
    currentSink = sink;
    if (sink) lines.swap(waitingLines);
  }
  for (const std::string& line : lines) sink(line);
}

SettingsStore::SettingsStore() : path_(configFolder(false) + "vyr2.ini") {}

SettingsStore::SettingsStore(std::string path) : path_(std::move(path)) {}

// What a reading of the file found, besides its values: what no program would otherwise show.
struct SettingsStore::Parsed {
  Sections sections;
  std::string ignored;  // why the file was not read, when it was not
  struct Repeat {
    std::string key, name;
    int count = 0, lastLine = 0;
  };
  std::vector<Repeat> repeats;                              // names given more than once
  std::vector<std::pair<std::string, std::string>> breaks;  // key and name of values with "\n"
};

std::shared_ptr<const SettingsStore::Parsed> SettingsStore::load() const {
  {
    std::lock_guard lock(cacheMutex);
    if (auto it = fileCache().find(path_); it != fileCache().end()) return it->second;
  }
  auto parsed = std::make_shared<Parsed>();
  Sections& sections = parsed->sections;
  std::string bytes, error;
  // A FIFO, a device or an oversized file would block or fill memory: it counts as empty.
  if (!readLocalFile(path_, bytes, error, kMaxFileSize)) {
    // No file yet is the usual start, not worth a line.
    if (error != "cannot open: " + std::string(std::strerror(ENOENT)))
      parsed->ignored = "the settings file " + path_ + " is ignored, defaults apply: " + error;
    bytes.clear();
  }
  Values* current = nullptr;
  std::string currentKey;
  // Where each name of each section was last given, to name those given twice.
  std::map<std::pair<std::string, std::string>, size_t, PairNoCase> seen;
  std::string_view rest(bytes);
  // Editors on Windows begin a UTF-8 file with a byte-order mark.
  constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
  if (rest.substr(0, byteOrderMark.size()) == byteOrderMark)
    rest.remove_prefix(byteOrderMark.size());
  int lineNumber = 0;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    while (!line.empty() && blank(line.front())) line.remove_prefix(1);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      // A key path may itself hold "]": the section name runs to the last one.
      const size_t close = line.rfind(']');
      if (close == std::string_view::npos || close == 0) continue;
      currentKey = std::string(trimmed(line.substr(1, close - 1)));
      current = &sections[currentKey];
      continue;
    }
    const size_t eq = line.find('=');
    if (!current || eq == std::string_view::npos) continue;
    const std::string_view name = trimmed(line.substr(0, eq));
    if (name.empty()) continue;
    // The last of two names that differ only in case holds, as it would in the registry.
    std::string value = unescape(valueText(line.substr(eq + 1)));
    const auto [at, added] = seen.try_emplace({currentKey, std::string(name)}, 0);
    if (added) {
      at->second = parsed->repeats.size();
      parsed->repeats.push_back({currentKey, std::string(name), 1, lineNumber});
    } else {
      Parsed::Repeat& repeat = parsed->repeats[at->second];
      ++repeat.count;
      repeat.lastLine = lineNumber;
    }
    if (value.find_first_of("\r\n") != std::string::npos)
      parsed->breaks.emplace_back(currentKey, std::string(name));
    (*current)[std::string(name)] = std::move(value);
  }
  std::erase_if(parsed->repeats, [](const Parsed::Repeat& r) { return r.count < 2; });
  std::lock_guard lock(cacheMutex);
  // Another thread may have read it meanwhile: the first reading stays.
  return fileCache().emplace(path_, std::move(parsed)).first->second;
}

bool SettingsStore::save(const Sections& sections) const {
  size_t slash = path_.rfind('/');
  if (slash != std::string::npos) makeFolders(path_.substr(0, slash + 1), 0700);
  // A file the user made read-only (or that is no file at all) stays as it is: the new file
  // below would take its place whatever its mode.
  struct stat st {};
  if (::stat(path_.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      logLine("settings not saved: not a regular file");
      return false;
    }
    // Mode bits first: a read-only file stays read-only for root too.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path_.c_str(), W_OK) != 0) {
      logLine("settings not saved: the file is not writable");
      return false;
    }
    // An oversized file was never read: saving would lose what it holds.
    if (st.st_size > kMaxFileSize) {
      logLine("settings not saved: the file is larger than " + std::to_string(kMaxFileSize) +
              " bytes");
      return false;
    }
  }
  std::ostringstream text;
  for (const auto& [key, values] : sections) {
    text << '[' << key << "]\n";
    for (const auto& [name, value] : values) text << name << '=' << escape(value) << '\n';
    text << '\n';
  }
  // Whole or not at all, and nothing left beside it by a run that is killed meanwhile; a new
  // file is the user's alone (it may hold a password).
  const std::string data = text.str();
  WholeFile file(path_, 0600);
  if (!file.open() || !file.write(data.data(), data.size()) || !file.commit()) {
    logLine("settings not saved: cannot write the file: " + file.error());
    return false;
  }
  // Our own save: the next lookup reads the file again.
  std::lock_guard lock(cacheMutex);
  fileCache().erase(path_);
  return true;
}

std::optional<std::string> SettingsStore::find(const std::string& key,
                                               const std::string& name) const {
  const std::shared_ptr<const Parsed> parsed = load();
  const Sections* sections = &parsed->sections;
  auto section = sections->find(key);
  if (section == sections->end()) return std::nullopt;
  auto value = section->second.find(name);
  if (value == section->second.end()) return std::nullopt;
  return value->second;
}

SettingsStore::Number SettingsStore::readNumber(const std::string& key, const std::string& name,
                                                std::uint64_t fallback, std::uint64_t least,
                                                std::uint64_t most) const {
  return parseNumber(name, read(key, name), fallback, least, most);
}

SettingsStore::Number SettingsStore::parseNumber(const std::string& name, std::string_view text,
                                                 std::uint64_t fallback, std::uint64_t least,
                                                 std::uint64_t most) {
  const std::string_view written = text;
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (text.empty()) return {fallback, true, {}};
  std::uint64_t value = 0;
  // An unsigned reading takes digits only (no sign); digits past the type are out of range.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  const bool digits = end == text.data() + text.size() &&
                      (ec == std::errc() || ec == std::errc::result_out_of_range);
  if (ec == std::errc() && digits && value >= least && value <= most) return {value, true, {}};
  // A number past what the program can use is named as such, with the most it takes.
  if (digits && (ec != std::errc() || value > most))
    return {fallback, false,
            name + "=" + valueExcerpt(written) + " is more than the most it may be, " +
                std::to_string(most) + ": " + std::to_string(fallback) + " used"};
  // A bound as high as a signed count reaches is no bound a reader needs to see.
  const bool open = most >= kLargestNumber;
  std::string range =
      "from " + std::to_string(least) + (open ? std::string(" up") : " to " + std::to_string(most));
  return {fallback, false,
          name + "=" + valueExcerpt(written) + " is no whole number " + range + ": " +
              std::to_string(fallback) + " used"};
}

std::string SettingsStore::read(const std::string& key, const std::string& name,
                                const std::string& fallback) const {
  return find(key, name).value_or(fallback);
}

bool SettingsStore::write(const std::string& key, const std::string& name,
                          const std::string& value) {
  Sections sections = load()->sections;
  sections[key][name] = value;
  return save(sections);
}

bool SettingsStore::keyExists(const std::string& key) const {
  return load()->sections.count(key) != 0;
}

std::vector<std::string> SettingsStore::subKeys(const std::string& key) const {
  std::vector<std::string> names;
  std::string prefix = key + "\\";
  const std::shared_ptr<const Parsed> parsed = load();
  for (const auto& [section, values] : parsed->sections) {
    if (section.size() > prefix.size() &&
        equalNoCase(std::string_view(section).substr(0, prefix.size()), prefix))
      names.push_back(section.substr(prefix.size()));
  }
  return names;
}

std::string SettingsStore::unknownNames(const std::string& key,
                                        std::span<const char* const> known) const {
  const std::shared_ptr<const Parsed> parsed = load();
  const auto section = parsed->sections.find(key);
  if (section == parsed->sections.end()) return {};
  constexpr size_t kNamed = 8;  // a file of junk is named by its first few
  std::string list;
  size_t count = 0;
  for (const auto& [name, value] : section->second) {
    bool isKnown = false;
    for (const char* k : known) isKnown = isKnown || equalNoCase(name, k);
    if (isKnown) continue;
    if (++count <= kNamed) list += (list.empty() ? "" : ", ") + valueExcerpt(name);
  }
  if (count == 0) return {};
  if (count > kNamed) list += " and " + std::to_string(count - kNamed) + " more";
  return count == 1 ? "the setting " + list + " in [" + key + "] is read by no program: ignored"
                    : "the settings " + list + " in [" + key + "] are read by no program: ignored";
}

std::vector<std::string> SettingsStore::mistakes(std::span<const char* const> ownKeys) const {
  const std::shared_ptr<const Parsed> parsed = load();
  std::vector<std::string> lines;
  if (!parsed->ignored.empty()) lines.push_back(parsed->ignored);
  const auto own = [&](std::string_view key) {
    for (const char* k : ownKeys)
      if (atOrBelow(key, k)) return true;
    return false;
  };
  constexpr size_t kNamed = 8;  // a file of junk is named by its first few
  size_t unknown = 0;
  for (const auto& [key, values] : parsed->sections) {
    bool known = false;
    for (const char* k : kKnownKeys) known = known || atOrBelow(key, k);
    if (known || ++unknown > kNamed) continue;
    std::string line = "the section [" + valueExcerpt(key) + "] is read by no program: ignored";
    // A slip of a character or two (a letter, one backslash of two) names what was meant.
    const char* nearest = nullptr;
    size_t best = SIZE_MAX;
    for (const char* k : kKnownKeys) {
      const size_t distance = editDistance(key, k);
      if (distance < best) best = distance, nearest = k;
    }
    if (nearest && best <= std::max<size_t>(2, std::string_view(nearest).size() / 4))
      line += "; the nearest section that is read is [" + std::string(nearest) + "]";
    lines.push_back(std::move(line));
  }
  if (unknown > kNamed)
    lines.push_back(std::to_string(unknown - kNamed) + " more sections are read by no program");
  size_t named = 0, unnamed = 0;  // of the names below, as for the sections
  for (const Parsed::Repeat& r : parsed->repeats) {
    if (!own(r.key)) continue;
    if (++named > kNamed) {
      ++unnamed;
      continue;
    }
    lines.push_back("the setting " + valueExcerpt(r.name) + " in [" + valueExcerpt(r.key) +
                    "] is given " + std::to_string(r.count) + " times: the last one, on line " +
                    std::to_string(r.lastLine) + ", is used");
  }
  for (const auto& [key, name] : parsed->breaks) {
    if (!own(key)) continue;
    if (++named > kNamed) {
      ++unnamed;
      continue;
    }
    lines.push_back("the setting " + valueExcerpt(name) + " in [" + valueExcerpt(key) +
                    "] holds a line break (\\n or \\r in the file); a backslash is written \\\\");
  }
  if (unnamed > 0)
    lines.push_back(std::to_string(unnamed) +
                    " more settings are given twice or hold a line break");
  return lines;
}

bool SettingsStore::NoCase::operator()(std::string_view a, std::string_view b) const {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(lower(a[i]));
    const auto y = static_cast<unsigned char>(lower(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

}  // namespace vy
