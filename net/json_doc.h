// One JSON document: builds request bodies and reads replies by paths.
//
// The document holds one value, the root (a new document holds an empty object). Objects keep
// their members in the order they were first set (a parsed reply: in reply order). Paths: see
// json_path.h ("SyncKey.List[2].Val", "ContactList[0].MemberList[3].UserName", "[0]" for an element
// of a root array). A path is missing when a step meets an absent member, an index outside the
// array or a value that is neither object nor array.
//
// Texts in and out are local text (see local_text_codec.h), except ParseUtf8's input. A reply is
// parsed as it arrived, in UTF-8, and only the values read are converted. Values are data only:
// nothing handed in is ever evaluated. Parsing is strict JSON, at most 512 levels deep; integers
// stay exact to 64 bits, larger ones read as the nearest double.
//
// Reading many elements of an array: take Elements(path), which reaches each element once and
// gives a JsonNode to read it by relative paths; an index step in a path walks the array from its
// start each time.
//
// A JsonDoc belongs to the thread that created it; no locks. Nothing throws: missing paths read as
// "", 0 or a Count of 0; writes through missing members change nothing; a failed Parse leaves the
// root null so that every read is empty.
#ifndef QUNBOT_NET_JSON_DOC_H_
#define QUNBOT_NET_JSON_DOC_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/json_node.h"

namespace qunbot {

class JsonDoc {
 public:
  JsonDoc();
  ~JsonDoc();
  JsonDoc(JsonDoc&&) noexcept;
  JsonDoc& operator=(JsonDoc&&) noexcept;
  JsonDoc(const JsonDoc&) = delete;
  JsonDoc& operator=(const JsonDoc&) = delete;

  // Makes the root an empty object (the constructor calls it).
  void Init();
  // The root becomes the value of the JSON text (local text). True when that value is not null;
  // false for invalid or empty text or "null", which leave the root null.
  bool Parse(std::string_view text);
  // The same for a reply body in UTF-8, read up to its first zero byte; a malformed UTF-8 sequence
  // reads as "?". Spare capacity of 64 bytes after the text saves copying it.
  bool ParseUtf8(const std::string& utf8);
  // The root as compact JSON: members in order, shortest round-trip numbers (integral values
  // without fraction), control and invisible characters as lower-case \u escapes.
  std::string ToJson() const;
  // The root becomes an empty object.
  void Clear();

  // The member at the path becomes the text, unchanged. With asJson the value is a JSON text
  // ("" counts as "{}") and the member becomes the value it denotes; invalid JSON changes nothing.
  // The steps before the last must lead to an existing object (or array, for an index step; an
  // index one past the end appends).
  void SetText(std::string_view path, std::string_view value, bool asJson = false);
  // The member at the path becomes the number.
  void SetNumber(std::string_view path, double value);

  // The number at the path; 0 when missing, null or not a number.
  double GetNumber(std::string_view path) const;
  // A text value unchanged; a number as its decimal text (10000 reads "10000"); true/false as
  // such; an object or array as its JSON text. "" for the empty path, a missing path or null.
  // With asJson the value's JSON text.
  std::string GetText(std::string_view path, bool asJson = false) const;
  // Elements of the array or members of the object at the path (the root for ""); 0 otherwise.
  int Count(std::string_view path) const;

  // The root must be an array: element `index` becomes the text (or, with asJson, the value of the
  // JSON text, "" counting as "{}"). index == size appends; anything else changes nothing.
  void SetItem(int index, std::string_view value, bool asJson);
  // Kind 0: the root becomes null; 4: an empty object; 5: an empty array; other kinds: no change.
  void Reset(int kind);

  // True when the path names a value that is not null.
  bool Has(std::string_view path) const;

  // The root to read from, and the elements of the array at the path (see JsonNode). Reads through
  // a node stay valid until the document is parsed again, written to or destroyed.
  JsonNode Root() const;
  std::vector<JsonNode> Elements(std::string_view path) const;

  struct Tree;  // the document's two forms (json_doc.cpp)

 private:
  std::unique_ptr<Tree> tree_;
};

}  // namespace qunbot

#endif  // QUNBOT_NET_JSON_DOC_H_
