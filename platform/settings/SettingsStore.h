#pragma once
// The per-user settings store: what the Windows programs kept under registry keys of the
// current user, kept here in one INI file, one section per key path, values as text.
// The file is read only when it is a regular file of at most kMaxFileSize bytes (otherwise it
// counts as empty, named among its `mistakes`), parsed once per process and kept; a save of our
// own makes the next lookup read it again.
// As the registry's, key paths and value names are compared without regard to case (of ASCII
// letters), and the file is read as administrators write INI files: a UTF-8 byte-order mark at
// its start, blanks around section names, value names and "=", and blanks at the end of a value
// are not part of what they hold (a value's own blanks at its ends are saved escaped). In a value,
// "\\" is a backslash, "\n" and "\r" a line break, and a backslash before a blank or a tab keeps
// that blank; every other backslash is itself (what the store writes reads back the same).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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
  // A whole number from `least` to `most`: decimal digits only (no sign, point, exponent,
  // separator or base prefix), blanks around them allowed. The value, or `fallback` when the
  // setting is missing or blank; `usable` is false when a value is there but is no such number,
  // and `refusal` then names the setting, what it holds and the value used instead (the caller
  // says so in its own log). Every program reads its whole-number settings here. A setting
  // without a bound of its own takes `kLargestNumber` as its `most`: what is computed from it
  // (a sum, the next count) stays within a signed 64-bit number.
  struct Number {
    std::uint64_t value = 0;
    bool usable = true;
    std::string refusal;
  };
  Number readNumber(const std::string& key, const std::string& name, std::uint64_t fallback,
                    std::uint64_t least, std::uint64_t most) const;
  // The same reading of one text (tests of both programs' readers share it).
  static Number parseNumber(const std::string& name, std::string_view text, std::uint64_t fallback,
                            std::uint64_t least, std::uint64_t most);
  // Writes one value, creating the key; false when the file cannot be written.
  bool write(const std::string& key, const std::string& name, const std::string& value);
  bool keyExists(const std::string& key) const;
  // The names of the keys directly below `key`.
  std::vector<std::string> subKeys(const std::string& key) const;
  // One line naming the values of `key` that are none of `known` (a mistyped setting is read by
  // no program and would go unseen), as the file writes them; empty when there are none.
  std::string unknownNames(const std::string& key, std::span<const char* const> known) const;

  const std::string& path() const { return path_; }

  static constexpr int64_t kMaxFileSize = int64_t{1} << 20;
  static constexpr std::uint64_t kLargestNumber = 1'000'000'000'000'000'000;

  // The sections that the programs read, and the keys below them: the service's and the
  // viewer's (whose printers' keys lie below it).
  static constexpr const char* kKnownKeys[] = {"service", "Software\\\\vyr2"};
  // Mistakes in the file that would otherwise go unseen, one line each: the file ignored (its
  // size or type), sections that no program reads (with the nearest known one when it is a slip
  // of a character or two), and in the sections at or below `ownKeys` names given more than once
  // (the last one holds) and values that hold a line break. Each program names them once, at
  // start, where its other warnings go.
  std::vector<std::string> mistakes(std::span<const char* const> ownKeys) const;

  // Where the store reports a file it cannot write. The store sits below the
  // programs' logs: each program connects its own; lines from before that wait for it.
  using LogSink = void (*)(const std::string& line);
  static void setLogSink(LogSink sink);

  // Orders names as the store compares them: without regard to the case of ASCII letters.
  struct NoCase {
    bool operator()(std::string_view a, std::string_view b) const;
  };

  // A reading of the file (SettingsStore.cpp).
  struct Parsed;

 private:
  using Values = std::map<std::string, std::string, NoCase>;
  using Sections = std::map<std::string, Values, NoCase>;
  // The sections of the file, read at the first lookup of the process.
  std::shared_ptr<const Parsed> load() const;
  bool save(const Sections& sections) const;

  std::string path_;
};

}  // namespace vy
