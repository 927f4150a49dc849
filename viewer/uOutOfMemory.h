#pragma once
// An allocation that fails (at the memory cap that the service sets on its viewers, or at a limit
// of the shell's) ends the run as a failed one. The failing allocation throws; the print run and
// the open step take that as any failure (the message, the print-end report and its next page),
// with a reserve given back for that last work, and the viewer ends with status ENOMEM after one
// line that says so. Where the failure is caught and skipped as a bad element is, the print run
// still fails before its job or file is completed; where it cannot be caught, the viewer ends at
// once with that status.
//
// A viewer that reaches its CPU time cap (ViewerCaps.h) ends its run the same way: every step
// that pays for its work is refused from then on, the print run fails with its message, the
// print-end report and its next page, and the viewer ends with its own status.

#include <new>
#include <string>

namespace vy {

class COutOfMemory : public std::bad_alloc {
 public:
  const char* what() const noexcept override;
};

// Sets the program's new handler and keeps the reserve; once, at start.
void watchAllocations();
// True once an allocation has failed in this process.
bool ranOutOfMemory();
// Throws COutOfMemory once an allocation has failed, and the drawing library's failure once it
// has met one (out of memory the same as an allocation): a result made since may lack a part.
void checkMemory();
// True once the run cannot end whole: an allocation or the drawing library failed, or the CPU
// time cap was reached.
bool runHasFailed();
// The message of such a run.
std::string runFailureText();
// Throws (the failure's message) once the process has reached its CPU time cap.
void checkCpuTime();
// The message of a run ended at the cap.
const char* cpuTimeCapText();
// True once checkCpuTime has thrown: a run has ended at the cap and reported so.
bool cpuTimeCapEndedARun();
// The status the viewer ends with: a cap's when one stopped it, else `exitCode`.
int exitStatus(int exitCode);

}  // namespace vy
