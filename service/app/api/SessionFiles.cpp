#include "SessionFiles.h"

namespace vy::api {
namespace {

void removeAll(const std::vector<TempFile>& files) {
  for (const TempFile& file : files) removeTempFile(file);
}

}  // namespace

void SessionFiles::viewerStarting(const std::string& sessionId) {
  std::lock_guard lock(mutex_);
  ++sessions_[sessionId].viewers;
}

void SessionFiles::viewerEnded(const std::string& sessionId) {
  std::vector<TempFile> files;
  {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(sessionId);
    if (it == sessions_.end()) return;
    // Another viewer of the session may not have read its file yet.
    if (it->second.viewers > 0 && --it->second.viewers > 0) return;
    files = release(sessionId, true);
  }
  removeAll(files);
}

void SessionFiles::handed(const std::string& sessionId, TempFile file) {
  std::lock_guard lock(mutex_);
  sessions_[sessionId].files.push_back(std::move(file));
}

void SessionFiles::callArrived(const std::string& sessionId) {
  std::vector<TempFile> files;
  {
    std::lock_guard lock(mutex_);
    files = release(sessionId, false);
  }
  removeAll(files);
}

void SessionFiles::sessionClosed(const std::string& sessionId) {
  std::vector<TempFile> files;
  {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(sessionId);
    if (it == sessions_.end() || it->second.viewers > 0) return;
    files = release(sessionId, true);
  }
  removeAll(files);
}

std::size_t SessionFiles::filesHeld() const {
  std::lock_guard lock(mutex_);
  std::size_t count = 0;
  for (const auto& entry : sessions_) count += entry.second.files.size();
  return count;
}

std::vector<TempFile> SessionFiles::release(const std::string& sessionId, bool all) {
  std::vector<TempFile> files;
  auto it = sessions_.find(sessionId);
  if (it == sessions_.end()) return files;
  Session& session = it->second;
  if (all || session.viewers <= 1) files.swap(session.files);
  if (session.viewers == 0 && session.files.empty()) sessions_.erase(it);
  return files;
}

SessionFiles& sessionFiles() {
  static SessionFiles* files = new SessionFiles;  // viewers' threads may outlive the statics
  return *files;
}

}  // namespace vy::api
