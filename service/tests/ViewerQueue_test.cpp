// The viewers that documents start, and the files the service writes for them: how many run at
// once, in which order, which documents wait or are refused, and when each file goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "TempHome.h"
#include "app/api/SessionFiles.h"
#include "app/api/TempFile.h"
#include "app/api/ViewerQueue.h"

namespace vy::api {
namespace {

class ViewerFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("TMPDIR", (home_.path() + "/").c_str(), 1); }
  void TearDown() override { unsetenv("TMPDIR"); }

  TempFile write(const std::string& name, const std::string& bytes = "<vyr/>") {
    std::string path = home_.path() + "/" + name;
    std::ofstream(path) << bytes;
    struct stat info {};
    ::stat(path.c_str(), &info);
    return {path, info.st_dev, info.st_ino};
  }
  bool exists(const TempFile& file) const { return ::access(file.path.c_str(), F_OK) == 0; }

  test::TempHome home_;
};

TEST_F(ViewerFilesTest, AFileIsRemovedOnlyWhileItsNameIsStillItsOwn) {
  TempFile file = write("zz1");
  // The viewer removed it, and a new file took the name (while the old one is open, its inode
  // cannot go to the new one).
  int old = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
  ::unlink(file.path.c_str());
  TempFile later = write("zz1");
  ::close(old);
  removeTempFile(file);
  EXPECT_TRUE(exists(later));
  removeTempFile(later);
  EXPECT_FALSE(exists(later));
  removeTempFile(later);  // gone already: nothing happens
}

TEST_F(ViewerFilesTest, FilesOfEarlierRunsOlderThanTheAgeGo) {
  struct Case {
    std::string name;
    bool old;
    bool removed;
    bool download = false;
  };
  const std::vector<Case> cases = {
      {"zz1", true, true},         {"zz0123456789", true, true},   {"zz2", false, false},
      {"zz", true, false},         {"zz01234567890", true, false}, {"zz3.txt", true, false},
      {"yy4", true, false},        {"zz7", false, true, true},     {"zz8", true, true, true},
      {"yy9", false, false, true},
  };
  for (const Case& c : cases) {
    write(c.name);
    if (c.download) ::chmod((home_.path() + "/" + c.name).c_str(), downloadFileMode);
    if (c.old) {
      timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 2 * 86400, 0}};
      ::utimensat(AT_FDCWD, (home_.path() + "/" + c.name).c_str(), times, 0);
    }
  }
  // Neither a folder nor a link of the service's names is followed or removed.
  ::mkdir((home_.path() + "/zz5").c_str(), 0700);
  TempFile target = write("target");
  ::symlink(target.path.c_str(), (home_.path() + "/zz6").c_str());

  // Downloads go whatever their age.
  EXPECT_EQ(removeOldTempFiles(std::chrono::hours(24), std::chrono::seconds(0)), 4u);
  for (const Case& c : cases)
    EXPECT_EQ(::access((home_.path() + "/" + c.name).c_str(), F_OK) != 0, c.removed) << c.name;
  EXPECT_TRUE(exists(target));
}

// Events of one session's viewers ("A", "B"; "-" a call that names none), and the downloads
// handed to them that are left after each.
TEST_F(ViewerFilesTest, DownloadsGoOnceTheirViewerHasReadThem) {
  struct Case {
    std::string name;
    std::vector<std::string> events;
    size_t left;
  };
  const std::vector<Case> cases = {
      {"handed, not yet read", {"start A", "hand A"}, 1},
      {"the viewer's next call", {"start A", "hand A", "call A"}, 0},
      {"the viewer ends", {"start A", "hand A", "end A"}, 0},
      {"its next call while another viewer runs", {"start A", "start B", "hand A", "call A"}, 0},
      {"it ends while another viewer runs", {"start A", "start B", "hand A", "end A"}, 0},
      {"another viewer's call", {"start A", "start B", "hand A", "call B"}, 1},
      {"another viewer ends", {"start A", "start B", "hand A", "end B"}, 1},
      {"the session closes while its viewer runs", {"start A", "hand A", "close"}, 1},
      {"then the viewer ends", {"start A", "hand A", "close", "end A"}, 0},
      {"handed with no viewer, the session closes", {"hand -", "close"}, 0},
      {"no viewer named, a call while two run", {"start A", "start B", "hand -", "call -"}, 1},
      {"no viewer named, one of two ends", {"start A", "start B", "hand -", "end A"}, 1},
      {"no viewer named, both end", {"start A", "start B", "hand -", "end A", "end B"}, 0},
      {"no viewer named, one runs and calls", {"start A", "hand -", "call -"}, 0},
  };
  for (const Case& c : cases) {
    SessionFiles files;
    std::vector<TempFile> written;
    for (const std::string& event : c.events) {
      const std::string what = event.substr(0, event.find(' '));
      std::string viewer = event.size() > what.size() ? event.substr(what.size() + 1) : "";
      if (viewer == "-") viewer.clear();
      if (what == "start") files.viewerStarting("s", viewer);
      else if (what == "end") files.viewerEnded("s", viewer);
      else if (what == "call") files.callArrived("s", viewer);
      else if (what == "close") files.sessionClosed("s");
      else {
        written.push_back(write("zz" + std::to_string(written.size() + 1)));
        files.handed("s", viewer, written.back());
      }
    }
    // Another session's calls and ends touch none of them.
    files.callArrived("other", "A");
    files.viewerEnded("other", "A");
    size_t left = 0;
    for (const TempFile& file : written) left += exists(file);
    EXPECT_EQ(left, c.left) << c.name;
    EXPECT_EQ(files.filesHeld(), c.left) << c.name;
    files.removeAll();
    for (const TempFile& file : written) EXPECT_FALSE(exists(file)) << c.name;
  }
}

// A viewer that notes its start and end in a shared file and runs for a moment.
ViewerRun noting(const std::string& record, const TempFile& document, uint64_t bytes,
                 const std::string& program = "/bin/sh") {
  std::string script = "echo start $0 >> " + record + "; sleep 0.3; echo end $0 >> " + record;
  return {{program, "-c", script, document.path}, document, bytes, "s", 1, {}, "1"};
}

TEST_F(ViewerFilesTest, ViewersRunAtMostTheLimitAtOnceAndStartInTheOrderTheyCame) {
  const std::string record = home_.path() + "/record";
  SessionFiles files;
  std::vector<TempFile> documents;
  std::vector<bool> accepted;
  {
    // Two run, three may wait with 300 bytes together; each document holds 100.
    ViewerQueue queue({2, 3, 300, {}}, files);
    for (int i = 0; i < 7; ++i) {
      documents.push_back(write("zz" + std::to_string(100 + i), std::string(100, 'd')));
      // The fifth would be the third to wait, but its bytes do not fit beside the other two;
      // the sixth takes that place, and the seventh finds no room.
      uint64_t bytes = i == 4 ? 101 : 100;
      accepted.push_back(queue.submit(noting(record, documents.back(), bytes)));
    }
  }  // waits for the viewers to end
  EXPECT_EQ(accepted, (std::vector<bool>{true, true, true, true, false, true, false}));
  for (const TempFile& document : documents) EXPECT_FALSE(exists(document)) << document.path;

  std::ifstream in(record);
  std::vector<std::string> started;
  int running = 0, most = 0;
  for (std::string what, path; in >> what >> path;) {
    running += what == "start" ? 1 : -1;
    most = std::max(most, running);
    if (what == "start") started.push_back(path.substr(path.size() - 3));
  }
  EXPECT_EQ(most, 2);
  // Two viewers start at once, so each pair may note its start in either order; a pair starts
  // only after the one before it has ended.
  for (size_t i = 0; i + 1 < started.size(); i += 2) std::sort(&started[i], &started[i] + 2);
  EXPECT_EQ(started, (std::vector<std::string>{"100", "101", "102", "103", "105"}));
  EXPECT_EQ(files.filesHeld(), 0u);
}

TEST_F(ViewerFilesTest, AViewerThatCannotStartLosesItsDocumentAndTheNextOneStarts) {
  const std::string record = home_.path() + "/record";
  SessionFiles files;
  TempFile missing = write("zz1"), next = write("zz2");
  {
    ViewerQueue queue({1, 4, 1000, {}}, files);
    EXPECT_TRUE(queue.submit(noting(record, missing, 6, home_.path() + "/no-viewer")));
    EXPECT_TRUE(queue.submit(noting(record, next, 6)));
  }
  EXPECT_FALSE(exists(missing));
  EXPECT_FALSE(exists(next));
  std::ifstream in(record);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "start " + next.path + "\nend " + next.path + "\n");
}

}  // namespace
}  // namespace vy::api
