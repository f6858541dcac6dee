/*
 * Turns the contact-list and group-info reply bodies into Contact and GroupInfo records. Each
 * reader parses the UTF-8 body once with JsonDoc, walks its list entries by index and copies
 * fields by name into records allocated up front. FlattenEmoji rewrites emoji span markup in
 * contact nicknames along the way.
 */
#include "webwx/reply_readers.h"

#include "net/json_doc.h"
#include "webwx/protocol_parts.h"

namespace qunbot {
namespace {

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  // The search resumes just past the inserted text, so text put in by `to` is never searched
  // again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Emoji pictures arrive as <span class="emoji emoji1f639"></span>: keep the class name and a space.
std::string FlattenEmoji(std::string nick_name) {
  // Example: <span class="emoji emoji1f639"></span> becomes "emoji emoji1f639 ": the opening
  // markup is dropped and the closing markup becomes one space.
  if (nick_name.find("<span class=") == std::string::npos) return nick_name;
  ReplaceAll(nick_name, "<span class=\"", "");
  ReplaceAll(nick_name, "\"></span>", " ");
  return nick_name;
}

}  // namespace

std::vector<Contact> ReadContacts(const std::string& body) {
  JsonDoc reply;
  reply.ParseUtf8(body);
  std::vector<Contact> contacts;
  const std::vector<JsonNode> entries = reply.Elements("MemberList");
  // Sized up front so each record is filled in place at the index of its entry, keeping reply
  // order.
  contacts.resize(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const JsonNode& entry = entries[i];
    Contact& c = contacts[i];
    c.Sex = entry.GetText("Sex");
    c.VerifyFlag = entry.GetText("VerifyFlag");
    c.NickName = FlattenEmoji(entry.GetText("NickName"));
    c.UserName = entry.GetText("UserName");
    c.Signature = entry.GetText("Signature");
    // Region is built by appending Province and then City to the same string.
    entry.AppendText("Province", c.Region);
    entry.AppendText("City", c.Region);
    c.RemarkName = entry.GetText("RemarkName");
    // An empty remark falls back to the flattened nickname, so RemarkName is empty only when both
    // are.
    if (c.RemarkName.empty()) c.RemarkName = c.NickName;
    c.AttrStatus = LowInt32(entry.GetNumber("AttrStatus"));
  }
  return contacts;
}

void ReadGroupInfo(const std::string& body, GroupInfo& info) {
  JsonDoc reply;
  reply.ParseUtf8(body);
  // Each ContactList entry overwrites `info`, its whole member list included, so with several
  // entries the last one wins.
  for (const JsonNode& contact : reply.Elements("ContactList")) {
    info.UserName = contact.GetText("UserName");
    info.NickName = contact.GetText("NickName");
    const std::vector<JsonNode> members = contact.Elements("MemberList");
    info.Members.assign(members.size(), GroupMember{});
    for (size_t j = 0; j < members.size(); ++j) {
      const JsonNode& member = members[j];
      GroupMember& g = info.Members[j];
      g.UserName = member.GetText("UserName");
      g.NickName = member.GetText("NickName");
      g.DisplayName = member.GetText("DisplayName");
      // Same fallback: an empty DisplayName takes the nickname.
      if (g.DisplayName.empty()) g.DisplayName = g.NickName;
      g.Sex = member.GetText("Sex");
      g.Signature = member.GetText("Signature");
      g.AttrStatus = LowInt32(member.GetNumber("AttrStatus"));
    }
  }
}

}  // namespace qunbot
