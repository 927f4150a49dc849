#include "WholeFile.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "RequiredTools.h"
#include "TestFiles.h"

namespace vy {
namespace {

using test::readAll;

std::string contents(const std::string& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct stat statOf(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info;
}

// Writes `bytes` to `target` whole; the reason of a failure, else empty.
std::string writeWhole(const std::string& target, const std::string& bytes) {
  WholeFile file(target);
  if (!file.open() || !file.write(bytes.data(), bytes.size()) || !file.commit())
    return file.error().empty() ? "failed without a reason" : file.error();
  return {};
}

// What `body` returns, run in a child process as the user nobody when the tests run as root (a
// folder's permissions do not hold for root), else in this process.
std::string asUser(const std::function<std::string()>& body) {
  if (::geteuid() != 0) return body();
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    std::string result =
        ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0
            ? body()
            : "cannot become nobody";
    if (::write(out[1], result.data(), result.size()) < 0) _exit(2);
    _exit(0);
  }
  ::close(out[1]);
  std::string result = readAll(out[0]);
  ::close(out[0]);
  ::waitpid(child, nullptr, 0);
  return result;
}

class WholeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vywholeXXXXXX";
    dir_ = mkdtemp(pattern);
    ::chmod(dir_.c_str(), 0755);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      out.insert(entry.path().filename().string());
    return out;
  }
  std::string dir_;
};

// The target keeps its earlier bytes until the new file is complete, and nothing of the new
// file shows in the folder before; one given up leaves nothing of itself.
TEST_F(WholeFileTest, TheTargetChangesOnlyWhenTheFileIsComplete) {
  std::ofstream(path("out.pdf")) << "earlier";
  {
    WholeFile file(path("out.pdf"));
    ASSERT_TRUE(file.open()) << file.error();
    // More than is gathered before it goes to the file.
    const std::string more(200000, 'x');
    EXPECT_TRUE(file.write(more.data(), more.size()));
    EXPECT_EQ(contents(path("out.pdf")), "earlier");
    EXPECT_EQ(names(), std::set<std::string>{"out.pdf"});
  }
  EXPECT_EQ(contents(path("out.pdf")), "earlier");
  EXPECT_EQ(names(), std::set<std::string>{"out.pdf"});

  EXPECT_EQ(writeWhole(path("out.pdf"), "new"), "");
  EXPECT_EQ(contents(path("out.pdf")), "new");
  EXPECT_EQ(names(), std::set<std::string>{"out.pdf"});
  // A new file: what the umask leaves of 0666.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(writeWhole(path("fresh.pdf"), "new"), "");
  EXPECT_EQ(statOf(path("fresh.pdf")).st_mode & 0777, 0666 & ~mask);
}

// A replaced file keeps who may read it: its mode, and its group where the user may set it (root
// may set any; another user a group of its own).
TEST_F(WholeFileTest, AReplacedFileKeepsItsModeAndGroup) {
  gid_t group = ::getegid();
  if (::geteuid() == 0) {
    group = 100;
  } else {
    gid_t groups[64];
    const int count = ::getgroups(64, groups);
    for (int i = 0; i < count; ++i)
      if (groups[i] != ::getegid()) group = groups[i];
  }
  for (const mode_t mode : {0600, 0664, 0640, 0444}) {
    const std::string target = path("kept.pdf");
    std::ofstream(target) << "earlier";
    ASSERT_EQ(::chown(target.c_str(), static_cast<uid_t>(-1), group), 0);
    ASSERT_EQ(::chmod(target.c_str(), mode), 0);
    if (mode == 0444 && ::geteuid() != 0) {
      // Read-only for the user: refused, as it stands.
      EXPECT_EQ(writeWhole(target, "new"), std::strerror(EACCES));
      EXPECT_EQ(contents(target), "earlier");
      continue;
    }
    EXPECT_EQ(writeWhole(target, "new"), "") << std::oct << mode;
    EXPECT_EQ(contents(target), "new");
    EXPECT_EQ(statOf(target).st_mode & 0777, mode) << std::oct << mode;
    EXPECT_EQ(statOf(target).st_gid, group) << std::oct << mode;
  }
}

// The output of a command, its standard error stream dropped.
std::string commandOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[256];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// A replaced file keeps what else says who may use it: its access control list, its extended
// attributes and its set-group-ID bit. Other hard links to it keep the earlier file, content
// and all: only the name is given the new file.
TEST_F(WholeFileTest, AReplacedFileKeepsItsAclAttributesAndSetGroupIdBit) {
  VY_REQUIRE(!commandOutput("command -v setfacl getfacl").empty(),
             "setfacl and getfacl (package acl) are missing");
  const std::string target = path("shared.pdf");
  const std::string link = path("link.pdf");
  struct Case {
    const char* what;
    std::function<bool()> set;          // on the earlier file
    std::function<std::string()> seen;  // after it is replaced
    std::string expected;
  } cases[] = {
      {"an access control list",
       [&] { return std::system(("setfacl -m u:nobody:rw,g:nogroup:r " + target).c_str()) == 0; },
       [&] { return commandOutput("getfacl -c " + target); },
       "user::rw-\nuser:nobody:rw-\ngroup::r--\ngroup:nogroup:r--\nmask::rw-\nother::r--\n\n"},
      {"a user attribute",
       [&] { return ::setxattr(target.c_str(), "user.origin", "shop", 4, 0) == 0; },
       [&] {
         char value[16] = {};
         const ssize_t n = ::getxattr(target.c_str(), "user.origin", value, sizeof value);
         return n < 0 ? std::string(std::strerror(errno)) : std::string(value, size_t(n));
       },
       "shop"},
      {"the set-group-ID bit", [&] { return ::chmod(target.c_str(), 02664) == 0; },
       [&] {
         std::ostringstream mode;
         mode << std::oct << (statOf(target).st_mode & 07777);
         return mode.str();
       },
       "2664"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(target);
    std::filesystem::remove(link);
    std::ofstream(target) << "earlier";
    ::chmod(target.c_str(), 0644);
    ASSERT_TRUE(c.set());
    ASSERT_EQ(::link(target.c_str(), link.c_str()), 0);
    const std::string before = c.seen();
    ASSERT_EQ(before, c.expected);
    EXPECT_EQ(writeWhole(target, "new"), "");
    EXPECT_EQ(contents(target), "new");
    EXPECT_EQ(c.seen(), c.expected);
    EXPECT_EQ(contents(link), "earlier");
  }
}

// What the target's name leads to decides how it is written. A descriptor is written through as
// it is: a pipe behind /dev/stdout, a socket, a file opened to append (">>"), all in place.
TEST_F(WholeFileTest, DescriptorsAreWrittenThroughAsTheyAre) {
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  const int savedOut = ::dup(1);
  ::dup2(pipeEnds[1], 1);
  const std::string error = writeWhole("/dev/stdout", "through stdout");
  ::dup2(savedOut, 1);
  ::close(savedOut);
  ::close(pipeEnds[1]);
  EXPECT_EQ(error, "");
  EXPECT_EQ(readAll(pipeEnds[0]), "through stdout");
  ::close(pipeEnds[0]);

  int sockets[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  EXPECT_EQ(writeWhole("/proc/self/fd/" + std::to_string(sockets[0]), "to a socket"), "");
  ::close(sockets[0]);
  EXPECT_EQ(readAll(sockets[1]), "to a socket");
  ::close(sockets[1]);

  // A link to the descriptor's name is followed to it.
  std::ofstream(path("log.pdf")) << "earlier;";
  const ino_t inode = statOf(path("log.pdf")).st_ino;
  const int appending = ::open(path("log.pdf").c_str(), O_WRONLY | O_APPEND);
  std::filesystem::create_symlink("/dev/fd/" + std::to_string(appending), path("to-fd"));
  EXPECT_EQ(writeWhole(path("to-fd"), "appended"), "");
  ::close(appending);
  EXPECT_EQ(contents(path("log.pdf")), "earlier;appended");
  EXPECT_EQ(statOf(path("log.pdf")).st_ino, inode);
  EXPECT_EQ(names(), (std::set<std::string>{"log.pdf", "to-fd"}));

  const int reading = ::open(path("log.pdf").c_str(), O_RDONLY);
  EXPECT_EQ(writeWhole("/dev/fd/" + std::to_string(reading), "x"), std::strerror(EBADF));
  ::close(reading);
}

// A device, a FIFO and a link are found by name; folders and missing folders are refused with
// the system's reason, and a refusal leaves nothing behind.
TEST_F(WholeFileTest, NamedTargetsAndTheirRefusals) {
  std::filesystem::create_directory(path("real"));
  std::ofstream(path("real/target.pdf")) << "earlier";
  std::filesystem::create_symlink("real/target.pdf", path("link.pdf"));
  EXPECT_EQ(writeWhole(path("link.pdf"), "new"), "");
  EXPECT_TRUE(std::filesystem::is_symlink(path("link.pdf")));
  EXPECT_EQ(contents(path("real/target.pdf")), "new");

  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  const int reader = ::open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  EXPECT_EQ(writeWhole(path("fifo"), "through a FIFO"), "");
  EXPECT_EQ(readAll(reader), "through a FIFO");
  ::close(reader);
  EXPECT_TRUE(std::filesystem::is_fifo(path("fifo")));

  const struct {
    std::string target;
    std::string reason;
  } cases[] = {
      {"/dev/null", ""},
      {"/dev/full", std::strerror(ENOSPC)},  // at the latest when the file is completed
      {path("real"), std::strerror(EISDIR)},
      {path("real") + "/", std::strerror(EISDIR)},
      {path("new") + "/", std::strerror(EISDIR)},
      {path("missing/out.pdf"), std::strerror(ENOENT)},
      {path("real/target.pdf/x"), std::strerror(ENOTDIR)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(writeWhole(c.target, std::string(100000, 'x')), c.reason) << c.target;
  }
  EXPECT_EQ(names(), (std::set<std::string>{"fifo", "link.pdf", "real"}));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

// In a folder that the user may not write, a file that the user may write is written in place
// (its earlier bytes kept when the run fails before writing), and a new file is refused.
TEST_F(WholeFileTest, AFolderThatTheUserMayNotWrite) {
  const std::string folder = path("locked");
  std::filesystem::create_directory(folder);
  std::ofstream(folder + "/open.pdf") << "earlier";
  std::ofstream(folder + "/kept.pdf") << "earlier";
  ::chmod((folder + "/open.pdf").c_str(), 0666);
  ::chmod((folder + "/kept.pdf").c_str(), 0666);
  ::chmod(folder.c_str(), 0555);
  const std::string result = asUser([&] {
    std::string out = writeWhole(folder + "/open.pdf", std::string(100000, 'n')) + ";";
    {
      WholeFile given(folder + "/kept.pdf");
      out += std::string(given.open() && given.write("x", 1) ? "open" : given.error()) + ";";
    }
    return out + writeWhole(folder + "/new.pdf", "new");
  });
  EXPECT_EQ(result, std::string(";open;") + std::strerror(EACCES));
  EXPECT_EQ(contents(folder + "/open.pdf"), std::string(100000, 'n'));
  EXPECT_EQ(contents(folder + "/kept.pdf"), "earlier");
  EXPECT_FALSE(std::filesystem::exists(folder + "/new.pdf"));
}

// A run killed while it writes leaves nothing; hidden files that earlier runs left are removed
// by the next run for the same target, but only those that nobody holds and that have not
// changed for a while, and never a link, a folder or another target's.
TEST_F(WholeFileTest, KilledRunsLeaveNothingForGood) {
  std::ofstream(path("out.pdf")) << "earlier";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    WholeFile file(path("out.pdf"));
    const std::string bytes(300000, 'x');
    if (file.open() && file.write(bytes.data(), bytes.size()) && ::write(ready[1], "r", 1) == 1)
      ::pause();
    _exit(1);
  }
  char signal = 0;
  ASSERT_EQ(::read(ready[0], &signal, 1), 1);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(names(), std::set<std::string>{"out.pdf"});
  EXPECT_EQ(contents(path("out.pdf")), "earlier");

  auto makeOld = [&](const std::string& name) {
    const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
    ::utimensat(AT_FDCWD, path(name).c_str(), times, AT_SYMLINK_NOFOLLOW);
  };
  for (const char* name : {".out.pdf.123.part", ".out.pdf.4.part", ".out.pdf.77.part",
                           ".out.pdf.5.part", ".other.pdf.6.part", ".out.pdf.x7.part"})
    std::ofstream(path(name)) << "part";
  std::filesystem::create_symlink("out.pdf", path(".out.pdf.8.part"));
  std::filesystem::create_directory(path(".out.pdf.9.part"));
  for (const char* name :
       {".out.pdf.123.part", ".out.pdf.4.part", ".out.pdf.77.part", ".other.pdf.6.part",
        ".out.pdf.x7.part", ".out.pdf.8.part", ".out.pdf.9.part"})
    makeOld(name);
  // A run that still writes holds its file.
  const int holder = ::open(path(".out.pdf.77.part").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  EXPECT_EQ(writeWhole(path("out.pdf"), "new"), "");
  ::close(holder);
  EXPECT_EQ(contents(path("out.pdf")), "new");
  EXPECT_EQ(names(), (std::set<std::string>{"out.pdf", ".out.pdf.77.part", ".out.pdf.5.part",
                                            ".other.pdf.6.part", ".out.pdf.x7.part",
                                            ".out.pdf.8.part", ".out.pdf.9.part"}));
}

}  // namespace
}  // namespace vy
