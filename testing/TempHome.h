/*
 * The constructor saves three process-wide variables before changing them and the destructor puts
 * them back, so objects whose lifetimes overlap must end in reverse order of creation.
 */
#pragma once
// A temporary folder that stands in for the user's home (HOME, XDG_DATA_HOME, XDG_CONFIG_HOME)
// for the lifetime of a test.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vy::test {

class TempHome {
 public:
  TempHome() {
    char pattern[] = "/tmp/vyhomeXXXXXX";
    path_ = mkdtemp(pattern);
    save("HOME");
    save("XDG_DATA_HOME");
    save("XDG_CONFIG_HOME");
    setenv("HOME", path_.c_str(), 1);
    // With the XDG variables unset, programs that follow the XDG rules fall back to folders below
    // HOME, thus inside path_.
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
  }
  ~TempHome() {
    restore("HOME", home_);
    restore("XDG_DATA_HOME", data_);
    restore("XDG_CONFIG_HOME", config_);
    // Taking an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  void save(const char* name) {
    const char* v = std::getenv(name);
    std::string* slot = std::string(name) == "HOME"            ? &home_
                        : std::string(name) == "XDG_DATA_HOME" ? &data_
                                                               : &config_;
    *slot = v ? v : std::string("\x01");
  }
  static void restore(const char* name, const std::string& value) {
    // The mark "\x01" means the variable was unset; one that was set but empty comes back as
    // empty.
    if (value == "\x01") unsetenv(name);
    else setenv(name, value.c_str(), 1);
  }
  std::string path_, home_, data_, config_;
};

}  // namespace vy::test
