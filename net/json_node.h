// JsonNode: a place in a JsonDoc to read from (its root, or an element of one of its arrays).
//
// Reads take a path relative to the node (see json_path.h) and answer as JsonDoc's reads answer
// for its root: a text value converted to local text, a number as its decimal text, true/false as
// such, an object or array as its JSON text; "" for the empty path, a missing path or null; 0 and
// a Count of 0 for what is missing. A member named twice in an object reads as its first.
//
// Walking: a name step finds the member by comparing names; an index step walks the array from
// its start. To visit every element of an array, take Elements(), which reaches each element once.
//
// A JsonNode is a small value (copy it freely) that refers into its document: it is valid while
// the document is not parsed again, written to or destroyed, on the document's thread. A
// default-made node, or one of a document that holds nothing, reads empty. Nothing throws.
#ifndef QUNBOT_NET_JSON_NODE_H_
#define QUNBOT_NET_JSON_NODE_H_

#include <string>
#include <string_view>
#include <vector>

namespace simdjson::dom {
class element;
}  // namespace simdjson::dom

namespace qunbot {

class JsonNode {
 public:
  JsonNode() = default;

  std::string GetText(std::string_view path, bool asJson = false) const;
  // Appends what GetText gives to `out` (no temporary text).
  void AppendText(std::string_view path, std::string& out) const;
  double GetNumber(std::string_view path) const;
  // Elements of the array or members of the object at the path (this node for ""); 0 otherwise.
  int Count(std::string_view path) const;
  bool Has(std::string_view path) const;
  // The elements of the array at the path (this node for ""), in order; none when it is no array.
  std::vector<JsonNode> Elements(std::string_view path) const;

 private:
  friend class JsonDoc;
  explicit JsonNode(const simdjson::dom::element& element);
  // The value at the path into `*at`; false when it is missing. "" names this node.
  bool Find(std::string_view path, simdjson::dom::element* at) const;

  // A simdjson::dom::element (a document pointer and a tape position), kept as bytes so that
  // this header does not pull in simdjson; see json_node.cpp.
  alignas(8) unsigned char element_[16] = {};
  bool valid_ = false;
};

}  // namespace qunbot

#endif  // QUNBOT_NET_JSON_NODE_H_
