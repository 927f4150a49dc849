#pragma once
// The end of a viewer at its CPU time cap, whatever the program is doing then. The kernel warns
// at the cap (SIGXCPU) and kills a grace later (ViewerCaps.h), and one step of drawing (painting
// a recorded page in the preview, replaying a long page onto a sheet) may take longer than that
// grace without reaching a check. So a thread of its own, which the drawing never blocks, takes
// the word: the page is told of the end at once, on another thread of its own (the print-end
// report and the next page), while the program has half the grace, in CPU time, to end the run
// itself (its message shown, status 24). A program still busy then is held where it is, so that
// it uses no more CPU time; once the page has heard (or a few seconds later), the watcher writes
// the run's message on the standard error stream and ends the process with status 24.

namespace vy {

// Starts the watcher; once, on the thread that draws (the main thread), after watchCpuTimeCap
// and after the command line is read. `tellPage` runs on a thread of its own at the cap.
void watchCpuTimeCapEnd(void (*tellPage)());

}  // namespace vy
