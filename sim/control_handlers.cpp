// The control API under /sim/: JSON in, JSON out, the same abilities as the C++ API of ChatSim.
#include <functional>

#include "sim/sim_impl.h"
#include "sim/sim_text.h"

namespace qunbot::sim {
namespace {

using PlainJson = nlohmann::ordered_json;

// Dumps compact JSON (indent -1) without ASCII escaping, so UTF-8 text appears as is. The replace
// handler puts U+FFFD in place of invalid UTF-8 instead of throwing, and a newline ends the body.
HttpResponse Answer(int status, const PlainJson& value) {
  HttpResponse res;
  res.status = status;
  res.headers = {{"Content-Type", "application/json; charset=utf-8"}};
  res.body = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  return res;
}

// ordered_json keeps insertion order, so "ok" comes first and the extra keys follow; an extra key
// named "ok" would overwrite it.
HttpResponse Ok(PlainJson extra = PlainJson::object()) {
  PlainJson out = PlainJson::object();
  out["ok"] = true;
  for (const auto& [k, v] : extra.items()) out[k] = v;
  return Answer(200, out);
}

HttpResponse Bad(const std::string& why) { return Answer(400, PlainJson{{"ok", false}, {"error", why}}); }

// A missing key or a value of the wrong type silently gives the fallback, so a bad type in a
// request reads as absent. The contains check also keeps operator[] on a const object away from
// missing keys.
std::string Str(const PlainJson& j, const char* key, const std::string& fallback = "") {
  return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : fallback;
}

// is_number also accepts floats, and get<long long> truncates them, so 2.9 reads as 2.
long long Num(const PlainJson& j, const char* key, long long fallback = 0) {
  return j.contains(key) && j[key].is_number() ? j[key].get<long long>() : fallback;
}

std::uint64_t Unsigned(const PlainJson& j, const char* key) {
  return j.contains(key) && j[key].is_number() ? j[key].get<std::uint64_t>() : 0;
}

Member MemberFrom(const PlainJson& j) {
  return Member{Str(j, "UserName"), Str(j, "NickName"), Str(j, "DisplayName"), Unsigned(j, "AttrStatus")};
}

// Integers are narrowed with static_cast. A MemberList entry that is not an object yields a member
// with every field empty. Unlike /sim/members/add, a member given here without a UserName keeps an
// empty one.
ContactSeed ContactFrom(const PlainJson& j) {
  ContactSeed c;
  c.userName = Str(j, "UserName");
  c.nickName = Str(j, "NickName");
  c.remarkName = Str(j, "RemarkName");
  c.sex = static_cast<int>(Num(j, "Sex"));
  c.signature = Str(j, "Signature");
  c.province = Str(j, "Province");
  c.city = Str(j, "City");
  c.verifyFlag = static_cast<int>(Num(j, "VerifyFlag"));
  c.attrStatus = Unsigned(j, "AttrStatus");
  if (j.contains("MemberList") && j["MemberList"].is_array()) {
    for (const PlainJson& m : j["MemberList"]) c.members.push_back(MemberFrom(m));
  }
  return c;
}

PlainJson MembersJson(const std::vector<Member>& members) {
  PlainJson list = PlainJson::array();
  for (const Member& m : members) {
    list.push_back({{"UserName", m.userName}, {"NickName", m.nickName}, {"DisplayName", m.displayName},
                    {"AttrStatus", m.attrStatus}});
  }
  return list;
}

// kWaiting falls to the default case and returns "waiting".
const char* PhaseName(LoginPhase phase) {
  switch (phase) {
    case LoginPhase::kScanned: return "scanned";
    case LoginPhase::kConfirmed: return "confirmed";
    case LoginPhase::kLoggedIn: return "logged_in";
    default: return "waiting";
  }
}

// Fault kind names are snake_case. An unknown name returns false and leaves kind unchanged.
bool FaultKindFrom(const std::string& name, FaultKind& kind) {
  static const std::map<std::string, FaultKind> kinds = {
      {"delay", FaultKind::kDelay},
      {"drop", FaultKind::kDrop},
      {"error_ret", FaultKind::kErrorRet},
      {"malformed_json", FaultKind::kMalformedJson},
      {"truncated_json", FaultKind::kTruncatedJson},
      {"refuse_upload", FaultKind::kRefuseUpload},
  };
  auto it = kinds.find(name);
  if (it == kinds.end()) return false;
  kind = it->second;
  return true;
}

}  // namespace

// The body is parsed without exceptions, so bad JSON comes back as a discarded value. An empty
// body counts as an empty object, which makes every key fall back to its default. Any method other
// than POST counts as a read. A route matched with the wrong method falls through to the 404 at
// the end.
HttpResponse ChatSim::Impl::Control(const HttpRequest& req) {
  PlainJson in = PlainJson::object();
  if (!req.body.empty()) {
    in = PlainJson::parse(req.body, nullptr, false);
    if (in.is_discarded() || !in.is_object()) return Bad("the body is not a JSON object");
  }
  const std::string& p = req.path;
  const bool post = req.method == "POST";
  // The lock is held for the whole dispatch, so every branch below reads and changes state under
  // mu.
  std::lock_guard<std::mutex> lock(mu);

  // Login.
  if (p == "/sim/login" && !post) return Ok({{"phase", PhaseName(phase)}, {"uuid", uuid}});
  if (p == "/sim/login/scan" && post) {
    if (phase == LoginPhase::kWaiting || phase == LoginPhase::kLoggedIn) phase = LoginPhase::kScanned;
    return Ok({{"phase", PhaseName(phase)}});
  }
  if (p == "/sim/login/confirm" && post) {
    if (phase != LoginPhase::kConfirmed) {
      phase = LoginPhase::kConfirmed;
      loginTicket = RandomAlnum(rng, 24);
    }
    return Ok({{"phase", PhaseName(phase)}});
  }
  // Without "ret" the refusal code is 1.
  if (p == "/sim/login/refuse" && post) {
    refuseRet = static_cast<int>(Num(in, "ret", 1));
    return Ok();
  }

  // State.
  if (p == "/sim/scenario" && post) {
    // Seeds again on every call, adding another set of contacts with new names.
    if (Str(in, "name", "default") != "default") return Bad("unknown scenario");
    DefaultScenario s = SeedDefaultLocked();
    return Ok({{"ownUserName", s.ownUserName}, {"ownNickName", s.ownNickName}, {"friends", s.friends},
               {"groups", s.groups}, {"stranger", s.stranger}});
  }
  if (p == "/sim/account" && post) {
    // A NickName key that holds something other than a string sets the nick name to empty, because
    // Str falls back to "".
    if (in.contains("NickName")) ownNickName = Str(in, "NickName");
    if (!Str(in, "UserName").empty()) ownUserName = Str(in, "UserName");
    return Ok({{"UserName", ownUserName}, {"NickName", ownNickName}});
  }
  if ((p == "/sim/friends" || p == "/sim/groups") && post) {
    // The route alone decides between "@" and "@@" for a fresh name; a UserName supplied in the
    // body is used as given.
    return Ok({{"UserName", AddContactLocked(ContactFrom(in), p == "/sim/groups")}});
  }
  if (p == "/sim/contacts" && !post) {
    PlainJson list = PlainJson::array();
    for (const ContactSeed& c : contacts) {
      list.push_back({{"UserName", c.userName}, {"NickName", c.nickName}, {"VerifyFlag", c.verifyFlag},
                      {"MemberCount", c.members.size()}});
    }
    return Ok({{"contacts", list}});
  }
  if (p == "/sim/members" && !post) {
    // This read takes the group from the query string, not from the body.
    ContactSeed* g = FindContactLocked(QueryValue(req.query, "group"));
    if (g == nullptr) return Bad("unknown group");
    return Ok({{"members", MembersJson(g->members)}});
  }
  if (p == "/sim/members/add" && post) {
    ContactSeed* g = FindContactLocked(Str(in, "group"));
    if (g == nullptr) return Bad("unknown group");
    Member m = MemberFrom(in);
    if (m.userName.empty()) m.userName = MakeUserNameLocked(false);
    // Unlike ChatSim::AddMember, an existing member is erased and appended again, so an updated
    // member moves to the end of the list.
    std::erase_if(g->members, [&](const Member& x) { return x.userName == m.userName; });
    g->members.push_back(m);
    return Ok({{"UserName", m.userName}});
  }
  if (p == "/sim/members/remove" && post) {
    ContactSeed* g = FindContactLocked(Str(in, "group"));
    if (g == nullptr) return Bad("unknown group");
    std::string member = Str(in, "member");
    bool removed = std::erase_if(g->members, [&](const Member& x) { return x.userName == member; }) > 0;
    return removed ? Ok() : Bad("not a member");
  }

  // Messages for the next sync.
  if (p.rfind("/sim/inject/", 0) == 0 && post) {
    // 12 is the length of "/sim/inject/", so "/sim/inject/text" gives "text". No injection checks
    // that the chat or group exists.
    const std::string what = p.substr(12);
    const std::string sender = Str(in, "sender");
    if (what == "text") {
      std::vector<std::string> mentions;
      if (in.contains("mentions") && in["mentions"].is_array()) {
        for (const PlainJson& name : in["mentions"]) {
          if (name.is_string()) mentions.push_back(name.get<std::string>());
        }
      }
      InjectTextLocked(Str(in, "chat"), sender, Str(in, "text"), mentions);
    } else if (what == "image") {
      // An absent hdlength0 or a JSON true selects hdlength="0"; any other value, including the
      // string "true", selects the non-zero form.
      InjectImageLocked(Str(in, "group"), sender, !in.contains("hdlength0") || in["hdlength0"] == true);
    } else if (what == "link") {
      InjectLinkLocked(Str(in, "group"), sender, Str(in, "title"), Str(in, "url"));
    } else if (what == "join") {
      QueueLocked(Str(in, "group"), 10000, Str(in, "text"));
    } else if (what == "friend-request") {
      InjectFriendRequestLocked(Str(in, "UserName"), Str(in, "NickName"), Str(in, "Ticket"), Str(in, "Content"));
    } else if (what == "raw") {
      // The sender comes from "from", and MsgType defaults to 1.
      QueueLocked(Str(in, "from"), static_cast<int>(Num(in, "MsgType", 1)), Str(in, "Content"));
    } else {
      return Bad("unknown injection");
    }
    return Ok({{"pending", history.Waiting()}});
  }

  // Read-backs.
  if (p == "/sim/requests" && !post) {
    PlainJson list = PlainJson::array();
    for (const RecordedRequest& r : requests) {
      // The connection number and tlsResumed flag are not included in this listing.
      PlainJson item = {{"method", r.method}, {"url", r.url}, {"connectedHost", r.connectedHost}, {"headers", r.headerLines}};
      // The plain body appears only when it is valid UTF-8, while bodyBase64 is always present, so
      // binary uploads can still be read.
      if (IsValidUtf8(r.body)) item["body"] = r.body;
      item["bodyBase64"] = Base64(r.body);
      list.push_back(item);
    }
    return Ok({{"requests", list}});
  }
  if (p == "/sim/records/clear" && post) {
    ClearRecordsLocked();
    return Ok();
  }
  if (p == "/sim/sync" && !post) {
    return Ok({{"head", history.Head()},
               {"answered", history.Answered()},
               {"acknowledged", history.Acknowledged()},
               {"kept", history.Kept()},
               {"pending", history.Waiting()},
               {"delivered", delivered}});
  }
  if (p == "/sim/sent/texts" && !post) {
    PlainJson list = PlainJson::array();
    for (const SentText& t : sentTexts) list.push_back({{"to", t.to}, {"text", t.text}});
    return Ok({{"texts", list}});
  }
  if (p == "/sim/sent/images" && !post) {
    PlainJson list = PlainJson::array();
    for (const SentImage& i : sentImages) list.push_back({{"to", i.to}, {"md5", i.md5}, {"size", i.size}});
    return Ok({{"images", list}});
  }
  if (p == "/sim/removed" && !post) {
    PlainJson list = PlainJson::array();
    for (const RemovedMember& r : removedMembers) list.push_back({{"group", r.group}, {"member", r.member}});
    return Ok({{"removed", list}});
  }
  if (p == "/sim/accepted" && !post) {
    PlainJson list = PlainJson::array();
    for (const AcceptedFriend& a : acceptedFriends) list.push_back({{"user", a.userName}, {"ticket", a.ticket}});
    return Ok({{"accepted", list}});
  }
  if (p == "/sim/friend-requests" && !post) {
    PlainJson list = PlainJson::array();
    for (const FriendRequestSent& f : friendRequestsSent) list.push_back({{"user", f.userName}, {"text", f.text}});
    return Ok({{"sent", list}});
  }

  // Faults.
  if (p == "/sim/faults" && post) {
    Fault fault;
    // The defaults match Fault's own (ret 1, count 1, no delay). Empty path and method values
    // match every request.
    if (!FaultKindFrom(Str(in, "kind"), fault.kind)) return Bad("unknown fault kind");
    fault.pathContains = Str(in, "path");
    fault.method = Str(in, "method");
    fault.ret = static_cast<int>(Num(in, "ret", 1));
    fault.delayMs = static_cast<int>(Num(in, "delay_ms", 0));
    fault.count = static_cast<int>(Num(in, "count", 1));
    faults.push_back(fault);
    return Ok();
  }
  if (p == "/sim/faults/clear" && post) {
    faults.clear();
    return Ok();
  }
  if (p == "/sim/session/expire" && post) {
    session.valid = false;
    return Ok();
  }
  return Answer(404, PlainJson{{"ok", false}, {"error", "no such control"}});
}

}  // namespace qunbot::sim
