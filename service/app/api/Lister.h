#pragma once
// Printer and paper lists through the lister program: it writes one JSON line in code page 932
// into the app-data folder; the service reads it, converts it to UTF-8 and deletes it.
//
// Runs are one at a time: two pages asking at once must each get their own list, and both
// kinds of run write a fixed file name. A lister that has not ended after 60 s is killed with
// its process group, so that no program it started is left running.

#include <chrono>
#include <functional>
#include <string>

#include "app/api/Generation.h"

namespace vy::api {

// The printer list as UTF-8, CR LF included; empty when the lister failed.
std::string GetPrinterNamesToBytes(const Generation& generation);
// The paper list of the printer at that position of the printer list; empty on failure.
std::string GetPaperNamesToBytes(int index, const Generation& generation);

// The limit for one lister run.
void setListerTimeLimit(std::chrono::milliseconds limit);

// Runs the query on the service's lister thread and hands its result to `done` there. Queries
// run in the order they are asked.
void askLister(std::function<std::string()> query, std::function<void(std::string)> done);

}  // namespace vy::api
