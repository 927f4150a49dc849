/*
 * Records which temporary files each session holds and removes them as viewers call, end or close.
 * One mutex guards the map of sessions. The methods that remove files take them out of the map
 * under the lock and delete them from disk after letting go of it, so slow file work does not hold
 * up other threads. viewerStarting and viewerEnded must come in pairs, because the viewer count
 * decides when files that name no viewer may go.
 */
#include "SessionFiles.h"

namespace vy::api {
namespace {

void removeFiles(const std::vector<TempFile>& files) {
  for (const TempFile& file : files) removeTempFile(file);
}

}  // namespace

void SessionFiles::viewerStarting(const std::string& sessionId, const std::string&) {
  std::lock_guard lock(mutex_);
  ++sessions_[sessionId].viewers;
}

void SessionFiles::viewerEnded(const std::string& sessionId, const std::string& viewer) {
  std::vector<TempFile> files;
  {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(sessionId);
    if (it == sessions_.end()) return;
    // The check keeps the unsigned count from wrapping to a huge value, which would keep the
    // session's unnamed files held.
    if (it->second.viewers > 0) --it->second.viewers;
    // Files of calls that named no viewer may still be read by another viewer of the session.
    files = release(sessionId, it->second.viewers > 0 ? &viewer : nullptr);
  }
  removeFiles(files);
}

void SessionFiles::handed(const std::string& sessionId, const std::string& viewer, TempFile file) {
  std::lock_guard lock(mutex_);
  // Creates the session and the viewer's list when there are none yet, so a file can be recorded
  // even with no viewer counted.
  sessions_[sessionId].files[viewer].push_back(std::move(file));
}

void SessionFiles::callArrived(const std::string& sessionId, const std::string& viewer) {
  std::vector<TempFile> files;
  {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(sessionId);
    if (it == sessions_.end()) return;
    // With two viewers running, a call that names none removes nothing: the other viewer may still
    // be reading. With one or none, the files under the empty key go.
    if (!viewer.empty() || it->second.viewers <= 1) files = release(sessionId, &viewer);
  }
  removeFiles(files);
}

void SessionFiles::sessionClosed(const std::string& sessionId) {
  std::vector<TempFile> files;
  {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(sessionId);
    // While viewers run, their files stay; viewerEnded takes what is left when the last one ends.
    if (it == sessions_.end() || it->second.viewers > 0) return;
    files = release(sessionId, nullptr);
  }
  removeFiles(files);
}

void SessionFiles::removeAll() {
  std::unordered_map<std::string, Session> sessions;
  {
    std::lock_guard lock(mutex_);
    for (auto& [id, session] : sessions_) {
      // Only the files move to the local map. The session and its viewer count stay, so a later
      // viewerEnded still finds them.
      sessions[id].files.swap(session.files);
      session.files.clear();
    }
  }
  for (const auto& [id, session] : sessions)
    for (const auto& [viewer, files] : session.files) removeFiles(files);
}

std::size_t SessionFiles::filesHeld() const {
  std::lock_guard lock(mutex_);
  std::size_t count = 0;
  for (const auto& [id, session] : sessions_)
    for (const auto& [viewer, files] : session.files) count += files.size();
  return count;
}

// A null `viewer` takes the files of all keys, while a pointer to an empty string takes just those
// of calls that named none. The mutex is not recursive, so this relies on the caller's lock and
// must not take it again.
std::vector<TempFile> SessionFiles::release(const std::string& sessionId,
                                            const std::string* viewer) {
  std::vector<TempFile> files;
  auto it = sessions_.find(sessionId);
  if (it == sessions_.end()) return files;
  Session& session = it->second;
  if (!viewer) {
    for (auto& entry : session.files)
      files.insert(files.end(), entry.second.begin(), entry.second.end());
    session.files.clear();
  } else if (auto own = session.files.find(*viewer); own != session.files.end()) {
    files.swap(own->second);
    session.files.erase(own);
  }
  // Erasing ends the life of `session` and of the caller's iterator to it; neither may be used
  // after this.
  if (session.viewers == 0 && session.files.empty()) sessions_.erase(it);
  return files;
}

SessionFiles& sessionFiles() {
  static SessionFiles* files = new SessionFiles;  // viewers' threads may outlive the statics
  return *files;
}

}  // namespace vy::api
