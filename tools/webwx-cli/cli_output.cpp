/*
 * JsonLine builds one JSON object in local text that starts with an "op" key. Its setters return
 * the object so calls can be chained. Bool and Json pass true as the third argument to SetText,
 * which is how values that are already JSON are written; Utf8 converts the finished text to UTF-8.
 * ArrayOf turns a record list into a JSON array, and each record type supplies its own fill
 * function.
 */
#include "tools/webwx-cli/cli_output.h"

#include "net/text_helpers.h"

namespace qunbot {
namespace {

template <typename Record, typename Fill>
std::string ArrayOf(const std::vector<Record>& records, Fill fill) {
  JsonDoc list;
  list.Reset(5);
  for (size_t i = 0; i < records.size(); ++i) {
    JsonDoc item;
    fill(item, records[i]);
    // Each item is serialized and set at index i, so the array keeps the records' order.
    list.SetItem(static_cast<int>(i), item.ToJson(), true);
  }
  return list.ToJson();
}

}  // namespace

JsonLine::JsonLine(const std::string& op) { doc_.SetText("op", op); }

JsonLine& JsonLine::Text(const std::string& key, const std::string& local_text) {
  doc_.SetText(key, local_text);
  return *this;
}

JsonLine& JsonLine::Number(const std::string& key, double value) {
  doc_.SetNumber(key, value);
  return *this;
}

JsonLine& JsonLine::Bool(const std::string& key, bool value) {
  // Passed with the same flag as Json, so the words go in as written and not as the ordinary
  // quoted text that Text gives.
  doc_.SetText(key, value ? "true" : "false", true);
  return *this;
}

JsonLine& JsonLine::Json(const std::string& key, const std::string& json) {
  doc_.SetText(key, json, true);
  return *this;
}

// The document is kept in local text throughout and converted to UTF-8 only here.
std::string JsonLine::Utf8() const { return LocalToUtf8(doc_.ToJson()); }

std::string ContactsJson(const std::vector<Contact>& contacts) {
  return ArrayOf(contacts, [](JsonDoc& d, const Contact& c) {
    d.SetText("NickName", c.NickName);
    d.SetText("UserName", c.UserName);
    d.SetText("Sex", c.Sex);
    d.SetText("VerifyFlag", c.VerifyFlag);
    d.SetText("Region", c.Region);
    d.SetText("Signature", c.Signature);
    d.SetText("RemarkName", c.RemarkName);
    // AttrStatus is the only field written as a number; the others go in as text.
    d.SetNumber("AttrStatus", c.AttrStatus);
  });
}

std::string MessagesJson(const std::vector<SyncMessage>& messages) {
  return ArrayOf(messages, [](JsonDoc& d, const SyncMessage& m) {
    d.SetText("FromUserName", m.FromUserName);
    d.SetText("ToUserName", m.ToUserName);
    d.SetText("MsgType", m.MsgType);
    d.SetText("Content", m.Content);
    JsonDoc info;
    info.SetText("Ticket", m.RecommendInfo.Ticket);
    info.SetText("NickName", m.RecommendInfo.NickName);
    // RecommendInfo is built as its own document and set with the flag, so it appears as a nested
    // object.
    d.SetText("RecommendInfo", info.ToJson(), true);
  });
}

std::string MembersJson(const std::vector<GroupMember>& members) {
  return ArrayOf(members, [](JsonDoc& d, const GroupMember& m) {
    d.SetText("UserName", m.UserName);
    d.SetText("NickName", m.NickName);
    d.SetText("DisplayName", m.DisplayName);
    d.SetNumber("AttrStatus", m.AttrStatus);
    d.SetText("Signature", m.Signature);
    d.SetText("Sex", m.Sex);
  });
}

}  // namespace qunbot
