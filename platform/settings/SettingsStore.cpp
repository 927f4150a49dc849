#include "SettingsStore.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "Folders.h"

namespace vy {
namespace {

// Values may hold any text; a line break or backslash is escaped so one value stays one line.
std::string escape(const std::string& value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string unescape(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      char next = value[++i];
      out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    } else {
      out += value[i];
    }
  }
  return out;
}

}  // namespace

SettingsStore::SettingsStore() : path_(configFolder(false) + "vyr2.ini") {}

SettingsStore::SettingsStore(std::string path) : path_(std::move(path)) {}

SettingsStore::Sections SettingsStore::load() const {
  Sections sections;
  std::ifstream in(path_);
  std::string line;
  Values* current = nullptr;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      // A key path may itself hold "]": the section name runs to the last one.
      size_t close = line.rfind(']');
      if (close == std::string::npos || close == 0) continue;
      current = &sections[line.substr(1, close - 1)];
      continue;
    }
    size_t eq = line.find('=');
    if (!current || eq == std::string::npos) continue;
    (*current)[line.substr(0, eq)] = unescape(line.substr(eq + 1));
  }
  return sections;
}

bool SettingsStore::save(const Sections& sections) const {
  size_t slash = path_.rfind('/');
  if (slash != std::string::npos) makeFolders(path_.substr(0, slash + 1), 0700);
  std::ostringstream text;
  for (const auto& [key, values] : sections) {
    text << '[' << key << "]\n";
    for (const auto& [name, value] : values) text << name << '=' << escape(value) << '\n';
    text << '\n';
  }
  std::string tmp = path_ + ".tmp" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::string data = text.str();
  bool ok = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = std::rename(tmp.c_str(), path_.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

std::optional<std::string> SettingsStore::find(const std::string& key,
                                               const std::string& name) const {
  Sections sections = load();
  auto section = sections.find(key);
  if (section == sections.end()) return std::nullopt;
  auto value = section->second.find(name);
  if (value == section->second.end()) return std::nullopt;
  return value->second;
}

std::string SettingsStore::read(const std::string& key, const std::string& name,
                                const std::string& fallback) const {
  return find(key, name).value_or(fallback);
}

bool SettingsStore::write(const std::string& key, const std::string& name,
                          const std::string& value) {
  Sections sections = load();
  sections[key][name] = value;
  return save(sections);
}

bool SettingsStore::keyExists(const std::string& key) const { return load().count(key) != 0; }

std::vector<std::string> SettingsStore::subKeys(const std::string& key) const {
  std::vector<std::string> names;
  std::string prefix = key + "\\";
  for (const auto& [section, values] : load()) {
    if (section.size() > prefix.size() && section.compare(0, prefix.size(), prefix) == 0)
      names.push_back(section.substr(prefix.size()));
  }
  return names;
}

}  // namespace vy
