#pragma once
// Helpers for tests that print to the private scheduler: the jobs its recording backend wrote,
// and the output of the PDF tools that check them.

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace vy::testing {

inline std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The folder of a recorded job, once the backend has finished it; empty after a time-out.
// `server` names the scheduler's record folder below VY_CUPS_RECORD_DIR ("drivers"); empty
// for the main one.
inline std::string waitForJob(int jobId, std::chrono::seconds timeout = std::chrono::seconds(20),
                              const std::string& server = {}) {
  const char* records = std::getenv("VY_CUPS_RECORD_DIR");
  if (!records || jobId <= 0) return {};
  std::string dir =
      std::string(records) + (server.empty() ? "" : "/" + server) + "/" + std::to_string(jobId);
  auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (std::filesystem::exists(dir + "/document")) return dir;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

// The folder of the recorded job whose arguments name this title, once the backend has finished
// it; empty after a time-out.
inline std::string waitForJobTitled(const std::string& title,
                                    std::chrono::seconds timeout = std::chrono::seconds(20)) {
  const char* records = std::getenv("VY_CUPS_RECORD_DIR");
  if (!records) return {};
  auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    for (const auto& entry : std::filesystem::directory_iterator(records)) {
      std::string dir = entry.path().string();
      // The backend writes into "<id>.part" and renames it when the job is complete.
      if (dir.ends_with(".part")) continue;
      if (std::filesystem::exists(dir + "/document") &&
          readWholeFile(dir + "/args").find("\n" + title + "\n") != std::string::npos)
        return dir;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

// Standard output of a command given as an argument vector (no shell).
inline std::string runTool(std::initializer_list<std::string> args) {
  std::string command;
  for (const std::string& a : args) {
    command += "'";
    for (char c : a) command += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += "' ";
  }
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), p)) > 0) out.append(buffer.data(), n);
    ::pclose(p);
  }
  return out;
}

// The value of one "Key: value" line of pdfinfo's output.
inline std::string pdfInfo(const std::string& pdfPath, const std::string& key) {
  std::istringstream lines(runTool({"pdfinfo", pdfPath}));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(key + ":", 0) == 0) {
      size_t start = line.find_first_not_of(' ', key.size() + 1);
      return start == std::string::npos ? std::string() : line.substr(start);
    }
  }
  return {};
}

// A folder of its own under the temporary folder, removed with the object.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/vy-test-XXXXXX";
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace vy::testing
