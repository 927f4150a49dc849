#pragma once
// A file that a program writes for the user (a PDF) appears whole or not at all. Its bytes go
// into a new file beside the target, created exclusively with the mode a new file gets (0666
// less the umask), and take the target's name only when complete (a rename), so that a run that
// fails, is refused or is killed leaves an earlier file of that name as it was, never a part of
// a file. A target that is a symbolic link is resolved: the link stays and its file is
// replaced. A target that exists and is no regular file (a device such as /dev/stdout, a FIFO)
// has no earlier file to keep and is written directly; a folder is refused.

#include <cstddef>
#include <string>

namespace vy {

class WholeFile {
 public:
  explicit WholeFile(std::string target);
  // Gives up what was written: the new file goes, the target stays as it was.
  ~WholeFile();
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;

  // Creates the new file. False with the reason in `error()`.
  bool open();
  // False (and every later write false) when the bytes could not be written (reported here or,
  // for the last bytes, by `commit`).
  bool write(const void* data, std::size_t size);
  // Closes the file and puts it in the target's place. False with the reason in `error()`; the
  // target then stays as it was. The file is not forced to the disk first (that costs more than
  // writing a small PDF): the rename is whole for any process, killed or not, while a machine
  // that loses power at that moment is left to the file system's own care.
  bool commit();
  // Gives up what was written (as the destructor).
  void discard();

  const std::string& target() const { return target_; }
  const std::string& error() const { return error_; }

 private:
  bool fail(const std::string& what);
  bool flush();

  static constexpr std::size_t kBufferSize = 64 * 1024;

  std::string target_;
  std::string destination_;  // the target with its links resolved
  std::string partPath_;     // the new file; empty when writing into the target directly
  std::string buffer_;       // written bytes not yet handed to the file
  int fd_ = -1;
  bool failed_ = false;
  std::string error_;
};

}  // namespace vy
