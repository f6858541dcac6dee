/*
 * Keeps idle connections in one oldest-first list and TLS sessions in a map keyed by endpoint, all
 * under a single mutex. Take first drops every entry idle past the limit, then hands out the
 * newest entry with the key, and checks outside the lock that the server has neither closed it nor
 * written to it. GiveBack appends and evicts the oldest entry when the list is full. Connections
 * dropped here sit in locals declared before the lock guard, so they are closed only after the
 * lock is released.
 */
#include "net/http_connections.h"

namespace qunbot {
namespace {

constexpr auto kMaxIdle = std::chrono::seconds(30);
constexpr size_t kMaxWaiting = 8;

}  // namespace

HttpConnections::HttpConnections() = default;

HttpConnections::~HttpConnections() = default;

std::unique_ptr<HttpConnection> HttpConnections::Take(const std::string& key) {
  std::vector<std::unique_ptr<HttpConnection>> stale;  // closed after the lock is let go
  std::unique_ptr<HttpConnection> found;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    for (auto it = waiting_.begin(); it != waiting_.end();) {
      if (now - it->since > kMaxIdle) {
        stale.push_back(std::move(it->connection));
        it = waiting_.erase(it);
      } else {
        ++it;
      }
    }
    for (auto it = waiting_.rbegin(); it != waiting_.rend(); ++it) {
      if (it->key == key) {
        found = std::move(it->connection);
        // Searching from the back picks the most recently given-back match; std::next(it).base()
        // is the forward iterator to that same element.
        waiting_.erase(std::next(it).base());
        break;
      }
    }
  }
  // StillOpen checks the socket, so it runs without the lock; a dead connection is dropped and the
  // caller opens a new one.
  if (found && !found->StillOpen()) found.reset();
  return found;
}

void HttpConnections::GiveBack(const std::string& key, std::unique_ptr<HttpConnection> connection) {
  std::unique_ptr<HttpConnection> oldest;
  std::lock_guard<std::mutex> lock(mutex_);
  // With eight waiting, a ninth evicts the front one, whatever its key.
  if (waiting_.size() >= kMaxWaiting) {
    oldest = std::move(waiting_.front().connection);
    waiting_.erase(waiting_.begin());
  }
  waiting_.push_back({key, std::chrono::steady_clock::now(), std::move(connection)});
}

TlsSessionPtr HttpConnections::Session(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = sessions_.find(key);
  return it == sessions_.end() ? nullptr : it->second;
}

void HttpConnections::KeepSession(const std::string& key, TlsSessionPtr session) {
  // A null session (plain HTTP, or one already handed out) never replaces the session already
  // kept.
  if (!session) return;
  std::lock_guard<std::mutex> lock(mutex_);
  sessions_[key] = std::move(session);
}

}  // namespace qunbot
