#pragma once
// The downloads that a session's page answered for the session's viewers, each written to a
// file that the viewer that asked is given. Each viewer has a key of its own (the session's ID
// and its number, "ID-N") and makes one call at a time; it reads such a file as soon as its call
// returns, before its next call. So a viewer's files go at its next call and when it ends,
// whatever the session's other viewers do. Files handed to calls that name the session alone
// (a viewer started with the ID on its command line) go at such a call while at most one of the
// session's viewers runs, and when its last viewer ends or, with none running, when the session
// closes. Every file still held goes when the service stops (removeAll).

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/api/TempFile.h"

namespace vy::api {

class SessionFiles {
 public:
  // A viewer of the session is about to start, or could not be started after all. `viewer` is
  // its number, as its key names it.
  void viewerStarting(const std::string& sessionId, const std::string& viewer);
  void viewerEnded(const std::string& sessionId, const std::string& viewer);
  // The file was given to a call of the session's viewer (empty: a call that names none).
  void handed(const std::string& sessionId, const std::string& viewer, TempFile file);
  // A call of the session's viewer has come.
  void callArrived(const std::string& sessionId, const std::string& viewer);
  void sessionClosed(const std::string& sessionId);
  // Removes every file held, of all sessions.
  void removeAll();

  // Files handed and not yet removed, of all sessions.
  std::size_t filesHeld() const;

 private:
  struct Session {
    std::size_t viewers = 0;
    // By the number of the viewer whose call they were handed to; "" for calls that name none.
    std::unordered_map<std::string, std::vector<TempFile>> files;
  };
  // Takes the session's files: all of them, or those of one viewer; forgets a session with
  // neither viewers nor files. Called with the lock held.
  std::vector<TempFile> release(const std::string& sessionId, const std::string* viewer);

  mutable std::mutex mutex_;
  std::unordered_map<std::string, Session> sessions_;
};

// The service's one record.
SessionFiles& sessionFiles();

}  // namespace vy::api
