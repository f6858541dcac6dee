// A scripted chat service for the robot's rule tests: members, member data, answers, and a record
// of every call. Thread-safe (one mutex).
#ifndef QUNBOT_TESTS_ROBOT_FAKE_SERVICE_H_
#define QUNBOT_TESTS_ROBOT_FAKE_SERVICE_H_

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "robot/session/chat_service.h"

namespace qunbot::testing {

// Implements ChatService from state the test scripts. Public fields choose the member lists and
// the results that send, remove and accept return. Each outgoing call is appended to calls_, and
// Sync, GetGroupMembers and GetMemberNames are counted so a test can assert how often the robot
// polled or fetched.
class FakeService : public ChatService {
 public:
  // Sent texts and pictures, removals and acceptances, in call order ("kind|a|b").
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  void ClearCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
  }
  void Queue(std::vector<IncomingMessage> batch) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Batches come back from Sync in the order they were queued, one per call, with an empty
    // problem meaning success.
    batches_.push_back({std::move(batch), {}});
  }
  // A sync that fails with `problem`.
  void QueueFailure(ServiceProblem problem) {
    std::lock_guard<std::mutex> lock(mutex_);
    batches_.push_back({{}, std::move(problem)});
  }
  int SyncCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return syncCalls_;
  }

  // Looked up with operator[], so a group never set here inserts an empty entry and yields no
  // members; memberData behaves the same way.
  std::map<std::string, std::vector<MemberInfo>> members;  // by group
  std::map<std::string, std::string> memberData;          // by group
  // Returned unchanged by SendText and SendImage; a test sets 0 to make the robot take its failure
  // path while the call is still recorded.
  int sendResult = 1;
  int removeResult = 1;
  int acceptResult = 1;
  std::string ownUserName = "@me";

  SyncBatch Sync() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++syncCalls_;
    // An exhausted queue answers every further Sync with a default SyncBatch, so a loop can keep
    // polling after the scripted batches run out.
    if (batches_.empty()) return {};
    SyncBatch batch = std::move(batches_.front());
    batches_.pop_front();
    return batch;
  }
  int SendText(const std::string& text, const std::string& to) override {
    return Record("text|" + to + "|" + text, sendResult);
  }
  int SendImage(const std::string& to, const std::string& bytes) override {
    return Record("image|" + to + "|" + bytes, sendResult);
  }
  std::vector<MemberInfo> GetGroupMembers(const std::string& group) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++memberCalls_;
    return members[group];
  }
  std::string GetMemberNames(const std::string& group) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++memberDataCalls_;
    return memberData[group];
  }
  int AcceptFriend(const std::string& user, const std::string& ticket) override {
    return Record("accept|" + user + "|" + ticket, acceptResult);
  }
  int RemoveGroupMember(const std::string& group, const std::string& member) override {
    return Record("remove|" + group + "|" + member, removeResult);
  }
  std::string InitSessionUserName() override {
    // Record always returns 1 here, so this logs "init||" and then always yields ownUserName.
    return Record("init||", 1) ? ownUserName : "";
  }
  int MemberCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return memberCalls_;
  }
  int MemberDataCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return memberDataCalls_;
  }

 private:
  // Appends before returning, so a call counts in Calls() even when its scripted result reports
  // failure.
  int Record(std::string call, int result) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
    return result;
  }

  std::mutex mutex_;
  std::vector<std::string> calls_;
  std::deque<SyncBatch> batches_;
  int syncCalls_ = 0;
  int memberCalls_ = 0;
  int memberDataCalls_ = 0;
};

}  // namespace qunbot::testing

#endif  // QUNBOT_TESTS_ROBOT_FAKE_SERVICE_H_
