/*
 * Turns the model's changes into a few counters and a short queue of notices under one mutex, and
 * turns the gap between those counters and a stream's Seen into server-sent event text. OnChange
 * feeds the counters, Take reads them and moves a stream's Seen forward, and Enter and Leave count
 * the open streams. After Stop, every later Take returns false.
 */
#include "console/console_events.h"

#include <nlohmann/json.hpp>

#include "net/display_text.h"

namespace qunbot {
namespace {

// Only this many notices are kept. A stream that fell further behind gets only the newest 16,
// while its Seen still moves past all of them.
constexpr size_t kKeptNotices = 16;

// One server-sent event is a name line, a data line of compact JSON and a blank line. Bytes that
// are not valid UTF-8 are replaced, so dump does not throw.
std::string Event(const char* name, const nlohmann::json& data) {
  return std::string("event: ") + name +
         "\ndata: " + data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n\n";
}

}  // namespace

ConsoleEvents::ConsoleEvents(RobotModel& model, int maxStreams)
    : model_(model), maxStreams_(maxStreams) {
  listener_ = model_.Subscribe([this](const Change& change) { OnChange(change); });
}

// The model's listener is dropped first. Stop then marks the streams over and wakes the server so
// they can end.
ConsoleEvents::~ConsoleEvents() {
  model_.Unsubscribe(listener_);
  Stop();
}

void ConsoleEvents::OnChange(const Change& change) {
  std::lock_guard<std::mutex> lock(mutex_);
  switch (change.kind) {
    case ChangeKind::kLog:
      ++happened_.log;
      break;
    case ChangeKind::kQrPicture:
      ++happened_.qr;
      ++happened_.state;  // whether a login code is shown
      break;
    case ChangeKind::kNotice:
      notices_.push_back(change.text);
      if (notices_.size() > kKeptNotices) notices_.pop_front();
      ++happened_.notices;
      break;
    // These kinds return before the wake, so no stream is told of them.
    case ChangeKind::kBalloon:  // its words are in the log line beside it
    case ChangeKind::kSound:
    case ChangeKind::kTrayIcon:
    case ChangeKind::kTimer:
      return;
    default:
      ++happened_.state;
      break;
  }
  if (wake_) wake_();
}

void ConsoleEvents::SetWake(std::function<void()> wake) {
  std::lock_guard<std::mutex> lock(mutex_);
  wake_ = std::move(wake);
}

ConsoleEvents::Seen ConsoleEvents::Now() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return happened_;
}

std::uint64_t ConsoleEvents::QrVersion() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return happened_.qr;
}

bool ConsoleEvents::Take(Seen& seen, std::string* events) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopped_) return false;
  if (happened_.state != seen.state) *events += Event("state", nlohmann::json::object());
  if (happened_.qr != seen.qr) *events += Event("qr", {{"version", happened_.qr}});
  if (happened_.log != seen.log) *events += Event("log", nlohmann::json::object());
  // Notices counted but not yet told. With happened 20 and seen 3, missed is 17, which is capped
  // at the 16 kept, so the loop starts at index 0. With missed 2 it starts at index 14.
  const std::uint64_t missed = happened_.notices - seen.notices;
  for (size_t i = notices_.size() - std::min<size_t>(missed, notices_.size()); i < notices_.size();
       ++i) {
    *events += Event("notice", {{"text", DisplayUtf8(notices_[i])}});
  }
  seen = happened_;
  return true;
}

void ConsoleEvents::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = true;
  if (wake_) wake_();
}

bool ConsoleEvents::Enter() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopped_ || streams_ >= maxStreams_) return false;
  ++streams_;
  return true;
}

void ConsoleEvents::Leave() {
  std::lock_guard<std::mutex> lock(mutex_);
  --streams_;
}

}  // namespace qunbot
