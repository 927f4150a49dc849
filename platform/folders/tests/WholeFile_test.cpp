#include "WholeFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace vy {
namespace {

class WholeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vywholeXXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  static std::string contents(const std::string& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      out.insert(entry.path().filename().string());
    return out;
  }
  std::string dir_;
};

// The target keeps its earlier bytes until the new file is complete; one given up leaves
// nothing of itself.
TEST_F(WholeFileTest, TheTargetChangesOnlyWhenTheFileIsComplete) {
  std::ofstream(path("out.pdf")) << "earlier";
  {
    WholeFile file(path("out.pdf"));
    ASSERT_TRUE(file.open()) << file.error();
    EXPECT_TRUE(file.write("new", 3));
    EXPECT_EQ(contents(path("out.pdf")), "earlier");
    EXPECT_EQ(names().size(), 2u);  // the new file beside it
  }
  EXPECT_EQ(contents(path("out.pdf")), "earlier");
  EXPECT_EQ(names(), std::set<std::string>{"out.pdf"});

  WholeFile file(path("out.pdf"));
  ASSERT_TRUE(file.open());
  EXPECT_TRUE(file.write("new", 3));
  // More than is gathered before it goes to the file.
  const std::string more(200000, 'x');
  EXPECT_TRUE(file.write(more.data(), more.size()));
  EXPECT_EQ(contents(path("out.pdf")), "earlier");
  EXPECT_TRUE(file.commit()) << file.error();
  EXPECT_EQ(contents(path("out.pdf")), "new" + more);
  EXPECT_EQ(names(), std::set<std::string>{"out.pdf"});
  // The mode of any new file: what the umask leaves of 0666.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat info {};
  ASSERT_EQ(::stat(path("out.pdf").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

// A link keeps pointing at its file, which is replaced; a device is written as it is; a folder
// or a missing folder is refused with the reason, and nothing is left.
TEST_F(WholeFileTest, LinksDevicesAndFolders) {
  std::filesystem::create_directory(path("real"));
  std::ofstream(path("real/target.pdf")) << "earlier";
  std::filesystem::create_symlink("real/target.pdf", path("link.pdf"));
  {
    WholeFile file(path("link.pdf"));
    ASSERT_TRUE(file.open());
    file.write("new", 3);
    EXPECT_TRUE(file.commit()) << file.error();
  }
  EXPECT_TRUE(std::filesystem::is_symlink(path("link.pdf")));
  EXPECT_EQ(contents(path("real/target.pdf")), "new");
  EXPECT_EQ(names(), (std::set<std::string>{"link.pdf", "real"}));

  {
    WholeFile file("/dev/null");
    ASSERT_TRUE(file.open()) << file.error();
    EXPECT_TRUE(file.write("x", 1));
    EXPECT_TRUE(file.commit()) << file.error();
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  }
  {
    // A full disk: the bytes are refused at the latest when the file is completed.
    WholeFile file("/dev/full");
    ASSERT_TRUE(file.open());
    file.write("x", 1);
    EXPECT_FALSE(file.commit());
    EXPECT_FALSE(file.write("x", 1));
    EXPECT_NE(file.error().find("No space left"), std::string::npos) << file.error();
  }
  for (const std::string& target : {path("real"), path("missing/out.pdf")}) {
    WholeFile file(target);
    EXPECT_FALSE(file.open()) << target;
    EXPECT_NE(file.error().find(target), std::string::npos) << file.error();
    EXPECT_FALSE(file.commit());
  }
  EXPECT_EQ(names(), (std::set<std::string>{"link.pdf", "real"}));
}

}  // namespace
}  // namespace vy
