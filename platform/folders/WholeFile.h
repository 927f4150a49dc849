#pragma once
// A file that a program writes for the user (a PDF). What the target's name leads to, after its
// symbolic links, decides how it is written:
// - a regular file, or none yet: a new file is written beside it and takes the target's name
//   only when complete (a rename), so that a run that fails, is refused or is killed leaves an
//   earlier file of that name as it was, never a part of a file. The new file is never linked
//   into the folder before it is complete where the file system allows (O_TMPFILE); elsewhere it
//   has a hidden name (".NAME.digits.part") that a later run for the same target removes once
//   its writer is gone. A replaced file keeps its mode (its set-group-ID bit too), its owner and
//   group as far as the user may set them, and its extended attributes and access control list
//   where the user may set them; a new one gets the mode a new file gets (0666, or the mode
//   given, less the umask). Other hard links to the replaced file keep its earlier bytes. A link
//   stays and its file is replaced. A file that the user may not write is refused; a writable file
//   in a folder that the user may not write is written in place, its earlier bytes kept until the
//   first bytes go to it.
// - a descriptor (/dev/stdout, /dev/fd/N, /proc/self/fd/N): written through that descriptor as
//   it is, at its own position and with its own flags (a ">>" redirect appends), whatever it
//   leads to: a pipe, a terminal, a socket or a file that the caller opened. One that was
//   closed when the program started is refused ("Bad file descriptor", StartDescriptors.h).
// - anything else that is no folder (a device, a FIFO, a terminal): opened by its name and
//   written in place. A folder is refused.
// Every refusal and failure keeps the system's reason ("No such file or directory", "Is a
// directory", "Permission denied", "No space left on device") in `error()`.

#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace vy {

class WholeFile {
 public:
  // `newMode`: the mode of a file that replaces none, less the umask.
  explicit WholeFile(std::string target, mode_t newMode = 0666);
  // Gives up what was written: the new file goes, the target stays as it was.
  ~WholeFile();
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;

  // Opens what is written to. False with the reason in `error()`.
  bool open();
  // False (and every later write false) when the bytes could not be written (reported here or,
  // for the last bytes, by `commit`).
  bool write(const void* data, std::size_t size);
  // Writes the last bytes and puts a new file in the target's place. False with the reason in
  // `error()`; a replaced target then stays as it was. The file is not forced to the disk first
  // (that costs more than writing a small PDF): the rename is whole for any process, killed or
  // not, while a machine that loses power at that moment is left to the file system's own care.
  bool commit();
  // Gives up what was written (as the destructor).
  void discard();

  const std::string& target() const { return target_; }
  // Why the file could not be written: the system's own words for it.
  const std::string& error() const { return error_; }

 private:
  enum class Mode { kNone, kReplace, kInPlace, kStream };
  bool fail(int error);
  bool flush();
  bool openReplacement(const struct stat* earlier);
  bool linkComplete();
  void removeStaleParts() const;

  static constexpr std::size_t kBufferSize = 64 * 1024;

  std::string target_;
  std::string destination_;  // the target with its links resolved
  std::string partPath_;     // the new file's hidden name, once it has one
  std::string buffer_;       // written bytes not yet handed to the file
  Mode mode_ = Mode::kNone;
  mode_t newMode_;
  int fd_ = -1;
  bool unnamed_ = false;          // the new file is not linked into the folder yet
  bool truncatePending_ = false;  // a file written in place keeps its bytes until the first write
  bool failed_ = false;
  std::string error_;
};

}  // namespace vy
