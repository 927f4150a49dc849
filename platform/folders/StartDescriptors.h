#pragma once
// The descriptors a program found open when it started. A program started with its standard
// input, output or error stream closed would hand that number to the first file it opens (its
// log, say), and what it then writes to "standard output" would land in that file. Each program
// calls `holdStandardDescriptors` first thing: descriptors 0-2 that are closed are opened on
// /dev/null, and the descriptors open at that moment are noted, so that a name such as
// /dev/stdout or /dev/fd/N can be refused when its descriptor was not open at start.

namespace vy {

// Opens /dev/null on each of descriptors 0-2 that is closed and notes which descriptors were
// open. Once, before the program opens any file.
void holdStandardDescriptors();

// Whether descriptor `fd` of this process was open when it started: true when the program
// did not note its descriptors (tests, libraries used alone).
bool openAtStart(int fd);

}  // namespace vy
