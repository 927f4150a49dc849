#pragma once
// An allocation that fails (at the memory cap that the service sets on its viewers, or at a limit
// of the shell's) ends the run as a failed one. The failing allocation throws; the print run and
// the open step take that as any failure (the message, the print-end report and its next page),
// with a reserve given back for that last work, and the viewer ends with status ENOMEM after one
// line that says so. Where the failure is caught and skipped as a bad element is, the print run
// still fails before its job or file is completed; where it cannot be caught, the viewer ends at
// once with that status.

#include <new>

namespace vy {

class COutOfMemory : public std::bad_alloc {
 public:
  const char* what() const noexcept override;
};

// Sets the program's new handler and keeps the reserve; once, at start.
void watchAllocations();
// True once an allocation has failed in this process.
bool ranOutOfMemory();
// Throws COutOfMemory once an allocation has failed: a result made since may lack a part.
void checkMemory();

}  // namespace vy
