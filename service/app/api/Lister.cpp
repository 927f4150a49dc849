/*
 * Runs the helper program `vyn` to list printer or paper names and returns what it wrote,
 * converted from Shift_JIS to UTF-8. The two Get functions choose the arguments, result file and
 * log codes; runLister() starts the program, waits for it and reads the file. An empty string is
 * returned on failure, with the cause in the log. askLister() moves a query to one background
 * thread, where queries run in the order posted.
 */
#include "Lister.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "app/aaa/aaa.h"
#include "app/api/Process.h"
#include "app/common/Logger.h"
#include "app/common/common.h"

namespace vy::api {
namespace {

std::mutex& runMutex() {
  static std::mutex mutex;
  return mutex;
}

// Read when a run starts its wait: a change leaves a run already waiting with its old limit.
std::atomic<long long> timeLimitMs{60000};

// The log codes of one kind of query, by outcome. With a `siteBase` of 2, a printer query logs its
// start as 20301 and a missing program as 20302.
struct Site {
  int start, missing, failed, unread;
};

// Deletes the result file when the query ends, on every path.
struct ResultFile {
  // Deleted beforehand too, so that a file left by an earlier process is not taken for this run's
  // result.
  explicit ResultFile(std::string p) : path(std::move(p)) { ::unlink(path.c_str()); }
  ~ResultFile() { ::unlink(path.c_str()); }
  std::string path;
};

bool readWhole(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

std::string runLister(const std::vector<std::string>& args, const std::string& fileName,
                      bool twoFailureLines, const Site& site) {
  auto& log = common::logger();
  log.info(site.start);
  std::string program = aaa::exeDir() + "/vyn";
  struct stat info {};
  if (::stat(program.c_str(), &info) != 0) {
    log.error(site.missing, ",", program);
    return {};
  }
  // Runs of one kind share a file name, so one goes at a time. Taken before `result` is made, the
  // lock outlives it, and the file is gone before the next run begins.
  std::lock_guard lock(runMutex());
  const std::string& folder = aaa::appDataDir();
  ResultFile result(folder.empty() ? fileName : folder + "/" + fileName);

  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_t pid = -1;
  std::string failure;
  if (std::error_code error = startProgram(argv, pid, true)) {
    failure = error.message();
  } else {
    ProgramEnd end = waitForProgram(pid, std::chrono::milliseconds(timeLimitMs.load()));
    if (!end.finished) failure = "the lister did not end in time and was stopped";
    else if (end.exitCode != 0) failure = "exit status " + std::to_string(end.exitCode);
  }
  if (!failure.empty()) {
    if (twoFailureLines) {
      log.error(failure);
      log.error(site.failed, failure);
    } else {
      log.error(site.failed);
    }
    return {};
  }
  std::string bytes;
  if (!readWhole(result.path, bytes)) {
    log.error("open " + result.path + ": no such file or directory");
    log.error(site.unread);
    return {};
  }
  return common::ShiftJIS_to_UTF8_bytes(bytes);
}

class ListerThread {
 public:
  void post(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    if (!started_) {
      // The new thread blocks on `mutex_` until the job below is in the queue. `started_` is set
      // afterwards, so if the thread cannot be created the next post tries again.
      std::thread([this] { loop(); }).detach();
      started_ = true;
    }
    jobs_.push_back(std::move(job));
    ready_.notify_one();
  }

 private:
  void loop() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      // An exception leaving the thread would end the process. A query that throws is logged and
      // its `done` is not called; the loop goes on with the next job.
      try {
        job();
      } catch (const std::exception& e) {
        common::logger().error(10510201, "lister query failed: ", e.what());
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool started_ = false;
};

}  // namespace

std::string GetPrinterNamesToBytes(const Generation& generation) {
  const Site site{generation.code(301), generation.code(302), generation.code(303),
                  generation.code(304)};
  return runLister({"pn.txt", "PrinterNames"}, "pn.txt", true, site);
}

std::string GetPaperNamesToBytes(int index, const Generation& generation) {
  const Site site{generation.code(311), generation.code(312), generation.code(313),
                  generation.code(314)};
  return runLister({"pp.txt", "PaperNames", std::to_string(index)}, "pp.txt", false, site);
}

void setListerTimeLimit(std::chrono::milliseconds limit) { timeLimitMs = limit.count(); }

void askLister(std::function<std::string()> query, std::function<void(std::string)> done) {
  // Made once and never destroyed: its thread lives as long as the process.
  static auto* thread = new ListerThread;
  // `done` runs on the lister's thread as well, so a slow one holds up the queries behind it.
  thread->post([query = std::move(query), done = std::move(done)] { done(query()); });
}

}  // namespace vy::api
