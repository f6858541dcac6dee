// The document in two forms: the parsed form (simdjson's DOM, read in place) that every read uses,
// and the written form (an nlohmann-json tree with member order) that every write changes. A
// parsed reply only ever has the first; a document being built only the second until something
// reads it. Each form is made from the other when it is needed and stale.
#include "net/json_doc.h"

#include <simdjson.h>

#include <algorithm>
#include <optional>

#include "net/json_path.h"
#include "net/json_writer.h"
#include "net/local_text_codec.h"

namespace qunbot {

using Json = nlohmann::ordered_json;

struct JsonDoc::Tree {
  std::optional<Json> written = Json::object();  // the document, when it was written (or rebuilt)
  simdjson::dom::document parsed;
  bool parsedCurrent = false;  // `parsed` holds the document, `root` is its root
  bool hasRoot = false;
  simdjson::dom::element root;
};

namespace {

// Deeper documents are refused, so that no walk over a hostile reply can exhaust the stack.
constexpr size_t kMaxDepth = 512;

int NestingDepth(std::string_view text) {
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

// The parsed form of UTF-8 JSON text; false when simdjson refuses it. `padded`: the 64 bytes after
// the text may be read.
bool ParseInto(JsonDoc::Tree& tree, std::string_view utf8, bool padded) {
  tree.parsedCurrent = true;
  tree.hasRoot = false;
  simdjson::dom::parser parser;  // one per parse: its working buffers go when it is done
  if (parser.allocate(std::max<size_t>(utf8.size(), 1), kMaxDepth) != simdjson::SUCCESS)
    return false;
  tree.hasRoot =
      !parser.parse_into_document(tree.parsed, utf8.data(), utf8.size(), !padded).get(tree.root);
  return tree.hasRoot;
}

// What simdjson refuses but strict JSON allows (integers beyond 64 bits, malformed UTF-8 inside a
// text, read as "?") is read by nlohmann-json; nullopt when that refuses it too.
std::optional<Json> ParseTree(std::string_view utf8) {
  const std::string clean = LocalToUtf8(Utf8ToLocal(utf8));
  if (NestingDepth(clean) > static_cast<int>(kMaxDepth)) return std::nullopt;
  Json value = Json::parse(clean, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// Puts `value` at the path; nothing when the steps before the last do not lead to a container.
void Assign(Json& root, std::string_view path, Json value) {
  std::vector<JsonPathStep> steps;
  JsonPathSteps splitter(path);
  for (JsonPathStep step; splitter.Next(&step);) steps.push_back(step);
  if (splitter.Bad()) return;
  Json* parent = &root;
  for (size_t s = 0; s + 1 < steps.size() && parent != nullptr; ++s) {
    const JsonPathStep& step = steps[s];
    if (step.isIndex) {
      parent = parent->is_array() && step.index < parent->size() ? &(*parent)[step.index] : nullptr;
    } else if (parent->is_object()) {
      auto it = parent->find(std::string(step.name));
      parent = it != parent->end() ? &*it : nullptr;
    } else {
      parent = nullptr;
    }
  }
  if (parent == nullptr) return;
  const JsonPathStep& last = steps.back();
  if (last.isIndex) {
    if (!parent->is_array() || last.index > parent->size()) return;
    if (last.index == parent->size()) {
      parent->push_back(std::move(value));
    } else {
      (*parent)[last.index] = std::move(value);
    }
  } else if (parent->is_object()) {
    (*parent)[std::string(last.name)] = std::move(value);
  }
}

// The value of a text handed to a write: the text itself, or the value of its JSON ("" is {}).
std::optional<Json> ValueOf(std::string_view text, bool asJson) {
  if (!asJson) return Json(LocalToUtf8(text));
  return ParseTree(LocalToUtf8(text.empty() ? std::string_view("{}") : text));
}

// The written form, made from the parsed one when the document was parsed; the parsed form is
// stale from now on.
Json& Written(JsonDoc::Tree& tree) {
  if (!tree.written) {
    std::string utf8 = "null";
    if (tree.hasRoot) {
      utf8.clear();
      WriteJson(tree.root, utf8);
    }
    tree.written = Json::parse(utf8, nullptr, false);
  }
  tree.parsedCurrent = false;
  return *tree.written;
}

}  // namespace

JsonDoc::JsonDoc() : tree_(std::make_unique<Tree>()) {}
JsonDoc::~JsonDoc() = default;
JsonDoc::JsonDoc(JsonDoc&&) noexcept = default;
JsonDoc& JsonDoc::operator=(JsonDoc&&) noexcept = default;

void JsonDoc::Init() { Reset(4); }

void JsonDoc::Clear() { Init(); }

bool JsonDoc::Parse(std::string_view text) { return ParseUtf8(LocalToUtf8(text)); }

bool JsonDoc::ParseUtf8(const std::string& utf8) {
  if (!tree_) tree_ = std::make_unique<Tree>();
  Tree& tree = *tree_;
  tree.written.reset();
  const std::string_view text = std::string_view(utf8).substr(0, utf8.find('\0'));
  const bool padded = utf8.capacity() - text.size() >= simdjson::SIMDJSON_PADDING;
  if (!ParseInto(tree, text, padded)) {
    tree.parsedCurrent = false;
    tree.written = ParseTree(text).value_or(Json(nullptr));
  }
  return tree.parsedCurrent ? tree.hasRoot && !tree.root.is_null() : !tree.written->is_null();
}

JsonNode JsonDoc::Root() const {
  if (!tree_) return JsonNode();
  Tree& tree = *tree_;
  if (!tree.parsedCurrent) {
    std::string utf8;  // numbers beyond 64-bit integers with an exponent, which simdjson reads
    WriteJson(*tree.written, utf8, BigIntegralNumbers::kExponent);
    ParseInto(tree, utf8, false);
  }
  return tree.hasRoot ? JsonNode(tree.root) : JsonNode();
}

std::string JsonDoc::ToJson() const {
  if (!tree_) return {};
  std::string utf8;
  if (tree_->written) {
    WriteJson(*tree_->written, utf8);
  } else if (tree_->hasRoot) {
    WriteJson(tree_->root, utf8);
  } else {
    utf8 = "null";
  }
  return Utf8ToLocal(utf8);
}

void JsonDoc::SetText(std::string_view path, std::string_view value, bool asJson) {
  if (!tree_) return;
  if (auto json = ValueOf(value, asJson)) Assign(Written(*tree_), path, std::move(*json));
}

void JsonDoc::SetNumber(std::string_view path, double value) {
  if (tree_) Assign(Written(*tree_), path, Json(value));
}

double JsonDoc::GetNumber(std::string_view path) const { return Root().GetNumber(path); }

std::string JsonDoc::GetText(std::string_view path, bool asJson) const {
  return Root().GetText(path, asJson);
}

int JsonDoc::Count(std::string_view path) const { return Root().Count(path); }

bool JsonDoc::Has(std::string_view path) const { return Root().Has(path); }

std::vector<JsonNode> JsonDoc::Elements(std::string_view path) const {
  return Root().Elements(path);
}

void JsonDoc::SetItem(int index, std::string_view value, bool asJson) {
  if (!tree_ || index < 0) return;
  Json& root = Written(*tree_);
  const auto at = static_cast<size_t>(index);
  if (!root.is_array() || at > root.size()) return;
  auto json = ValueOf(value, asJson);
  if (!json) return;
  if (at == root.size()) {
    root.push_back(std::move(*json));
  } else {
    root[at] = std::move(*json);
  }
}

void JsonDoc::Reset(int kind) {
  if (!tree_) tree_ = std::make_unique<Tree>();
  if (kind != 0 && kind != 4 && kind != 5) return;
  Tree& tree = *tree_;
  tree.written = kind == 0 ? Json(nullptr) : kind == 4 ? Json::object() : Json::array();
  tree.parsedCurrent = false;
  tree.hasRoot = false;
}

}  // namespace qunbot
