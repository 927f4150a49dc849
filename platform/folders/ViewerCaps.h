#pragma once
// The caps that the service sets on every viewer it starts, as both programs see them. The CPU
// time cap is a soft limit with a hard one a grace later: at the soft limit the kernel sends
// SIGXCPU, which the viewer takes as the word to end its run as a failed one; past the hard limit
// it sends SIGKILL, which holds where the viewer takes no step that notices the word.

#include <cerrno>

namespace vy {

// The status a viewer ends with when an allocation failed (at the memory cap or below it).
inline constexpr int kViewerOutOfMemoryStatus = ENOMEM;  // 12
// The status a viewer ends with when it reached its CPU time cap and ended its run.
inline constexpr int kViewerCpuTimeCapStatus = 24;

// Takes SIGXCPU from now on (its default action would end the process with a core dump): the
// handler only notes it. Once, at start.
void watchCpuTimeCap();
// True once the process has reached its CPU time cap: every step that pays for its work is
// refused from then on, and the run ends as a failed one.
bool cpuTimeCapReached();
// A descriptor that becomes readable when the cap is reached (for an event loop that waits);
// -1 before watchCpuTimeCap.
int cpuTimeCapNotice();
// A print run hands on its job or file (the commit) only if the cap has not come first: false
// once it has, so that no run the page was told had failed is printed. True otherwise, and from
// then on the cap no longer fails the run (its page hears of it from the run itself).
bool commitBeforeCap();
// The cap came before any commit: the run has failed, and its page is to be told so at once.
bool capCameFirst();

}  // namespace vy
