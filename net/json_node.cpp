/*
 * Reads values out of a simdjson document through nodes that keep an element as raw bytes. Every
 * read first calls Find, which copies the element back out and moves it one step at a time along
 * the steps JsonPathSteps yields. The read then switches on the type of the element it lands on.
 * Elements copies each element of an array into a node of its own, referring to the same document.
 */
#include "net/json_node.h"

#include <simdjson.h>

#include <cmath>
#include <cstring>
#include <type_traits>

#include "net/json_path.h"
#include "net/json_writer.h"
#include "net/local_text_codec.h"

namespace qunbot {
namespace {

using simdjson::dom::element;
using Type = simdjson::dom::element_type;

// Copying into and out of element_ with memcpy is only sound while these hold; a change in
// simdjson's element fails the build here instead.
static_assert(sizeof(element) == 16 && alignof(element) <= 8 &&
                  std::is_trivially_copyable_v<element>,
              "JsonNode keeps a simdjson element as 16 bytes");

element ElementOf(const unsigned char* bytes) {
  element e;
  std::memcpy(static_cast<void*>(&e), bytes, sizeof e);
  return e;
}

// One step from `at`; false when the step meets a missing member, an index outside the array or
// a value that is neither object nor array.
bool Step(const JsonPathStep& step, element* at) {
  if (step.isIndex) {
    simdjson::dom::array array;
    // simdjson's get returns an error code, zero on success, hence the negations; a value that is
    // not an array, or an index past the end, stops the walk.
    return !at->get_array().get(array) && !array.at(step.index).get(*at);
  }
  simdjson::dom::object object;
  return !at->get_object().get(object) && !object.at_key(step.name).get(*at);
}

}  // namespace

JsonNode::JsonNode(const element& e) : valid_(true) {
  std::memcpy(element_, static_cast<const void*>(&e), sizeof e);
}

bool JsonNode::Find(std::string_view path, element* at) const {
  if (!valid_) return false;
  *at = ElementOf(element_);
  if (path.empty()) return true;
  JsonPathSteps steps(path);
  JsonPathStep step;
  while (steps.Next(&step)) {
    if (!Step(step, at)) return false;
  }
  // A malformed path fails even after good steps: "a..b" walks to a, then Next fails and Bad
  // reports it.
  return !steps.Bad();
}

void JsonNode::AppendText(std::string_view path, std::string& out) const {
  element at;
  // Unlike Count and Elements, the empty path reads nothing here rather than this node.
  if (path.empty() || !Find(path, &at)) return;
  switch (at.type()) {
    case Type::NULL_VALUE:
      return;
    case Type::STRING:
      return AppendUtf8AsLocal(at.get_string().value_unsafe(), out);
    case Type::DOUBLE: {
      const double number = at.get_double().value_unsafe();
      if (std::isfinite(number)) out += FormatJsonNumber(number);
      return;
    }
    case Type::INT64:
      // Integers print exactly, so 18446744073709551615 keeps every digit, which GetNumber's
      // double would not.
      out += std::to_string(at.get_int64().value_unsafe());
      return;
    case Type::UINT64:
      out += std::to_string(at.get_uint64().value_unsafe());
      return;
    case Type::BOOL:
      out += at.get_bool().value_unsafe() ? "true" : "false";
      return;
    default: {  // objects and arrays: their JSON text
      std::string utf8;
      WriteJson(at, utf8);
      AppendUtf8AsLocal(utf8, out);
      return;
    }
  }
}

std::string JsonNode::GetText(std::string_view path, bool asJson) const {
  std::string out;
  element at;
  if (!asJson) {
    AppendText(path, out);
  } else if (!path.empty() && Find(path, &at)) {
    std::string utf8;
    WriteJson(at, utf8);
    AppendUtf8AsLocal(utf8, out);
  }
  return out;
}

double JsonNode::GetNumber(std::string_view path) const {
  element at;
  if (path.empty() || !Find(path, &at)) return 0;
  switch (at.type()) {
    case Type::INT64:
      return static_cast<double>(at.get_int64().value_unsafe());
    case Type::UINT64:
      return static_cast<double>(at.get_uint64().value_unsafe());
    case Type::DOUBLE:
      return at.get_double().value_unsafe();
    // Strings, booleans, null and containers read 0; a text "12" is not converted.
    default:
      return 0;
  }
}

int JsonNode::Count(std::string_view path) const {
  element at;
  if (!Find(path, &at)) return 0;
  if (at.is_array()) return static_cast<int>(at.get_array().value_unsafe().size());
  if (at.is_object()) return static_cast<int>(at.get_object().value_unsafe().size());
  return 0;
}

bool JsonNode::Has(std::string_view path) const {
  element at;
  return !path.empty() && Find(path, &at) && !at.is_null();
}

std::vector<JsonNode> JsonNode::Elements(std::string_view path) const {
  std::vector<JsonNode> nodes;
  element at;
  simdjson::dom::array array;
  if (!Find(path, &at) || at.get_array().get(array)) return nodes;
  nodes.reserve(array.size());
  for (element e : array) nodes.push_back(JsonNode(e));
  return nodes;
}

}  // namespace qunbot
