#pragma once
// The per-user settings store: what the Windows programs kept under registry keys of the
// current user, kept here in one INI file, one section per key path, values as text.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vy {

class SettingsStore {
 public:
  // The store of this user: configFolder() + "vyr2.ini".
  SettingsStore();
  // A store in the given file (tests).
  explicit SettingsStore(std::string path);

  // The value, or `fallback` when the key or the value does not exist.
  std::string read(const std::string& key, const std::string& name,
                   const std::string& fallback = {}) const;
  std::optional<std::string> find(const std::string& key, const std::string& name) const;
  // Writes one value, creating the key; false when the file cannot be written.
  bool write(const std::string& key, const std::string& name, const std::string& value);
  bool keyExists(const std::string& key) const;
  // The names of the keys directly below `key`.
  std::vector<std::string> subKeys(const std::string& key) const;

  const std::string& path() const { return path_; }

 private:
  using Values = std::map<std::string, std::string>;
  using Sections = std::map<std::string, Values>;
  // The file is read at every call: the viewer, the lister and the service share it.
  Sections load() const;
  bool save(const Sections& sections) const;

  std::string path_;
};

}  // namespace vy
