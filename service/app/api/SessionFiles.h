#pragma once
// The downloads that a session's page answered for the session's viewers, each written to a
// file that the viewer is given. A viewer reads such a file as soon as its call returns, before
// it makes its next call, and makes one call at a time; so a session's files go at its next call
// while at most one of its viewers runs, and all of them when its last viewer ends or, with none
// running, when the session closes. No call to the viewer is needed for it.

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/api/TempFile.h"

namespace vy::api {

class SessionFiles {
 public:
  // A viewer of the session is about to start, or could not be started after all.
  void viewerStarting(const std::string& sessionId);
  void viewerEnded(const std::string& sessionId);
  // The file was given to a call of the session.
  void handed(const std::string& sessionId, TempFile file);
  // A call of the session has come.
  void callArrived(const std::string& sessionId);
  void sessionClosed(const std::string& sessionId);

  // Files handed and not yet removed, of all sessions.
  std::size_t filesHeld() const;

 private:
  struct Session {
    std::size_t viewers = 0;
    std::vector<TempFile> files;
  };
  // Takes the session's files when `all` or when at most one viewer runs; forgets a session
  // with neither viewers nor files. Called with the lock held.
  std::vector<TempFile> release(const std::string& sessionId, bool all);

  mutable std::mutex mutex_;
  std::unordered_map<std::string, Session> sessions_;
};

// The service's one record.
SessionFiles& sessionFiles();

}  // namespace vy::api
