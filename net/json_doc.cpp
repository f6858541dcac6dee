#include "net/json_doc.h"

#include <cmath>
#include <optional>
#include <vector>

#include "net/json_writer.h"
#include "net/text_helpers.h"

namespace qunbot {

using Json = nlohmann::ordered_json;

struct JsonDoc::Tree {
  Json root = Json::object();
};

namespace {

// Deeper documents are refused, so that no walk over a hostile reply can exhaust the stack.
constexpr int kMaxDepth = 512;

struct Step {
  bool isIndex = false;
  std::string name;
  size_t index = 0;
};

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Splits "a.b[2].c" or "[0].x" into steps; nullopt for anything else (the empty path included).
std::optional<std::vector<Step>> ParsePath(std::string_view path) {
  std::vector<Step> steps;
  size_t i = 0;
  while (i < path.size()) {
    Step step;
    if (path[i] == '[') {
      size_t close = path.find(']', i);
      if (close == std::string_view::npos || close == i + 1 || close - i > 10) return std::nullopt;
      for (size_t k = i + 1; k < close; ++k) {
        if (path[k] < '0' || path[k] > '9') return std::nullopt;
        step.index = step.index * 10 + static_cast<size_t>(path[k] - '0');
      }
      step.isIndex = true;
      i = close + 1;
    } else {
      if (!steps.empty()) {
        if (path[i] != '.') return std::nullopt;
        ++i;
      }
      size_t end = i;
      while (end < path.size() && IsNameChar(path[end])) ++end;
      if (end == i) return std::nullopt;
      step.name = std::string(path.substr(i, end - i));
      i = end;
    }
    steps.push_back(std::move(step));
  }
  if (steps.empty()) return std::nullopt;
  return steps;
}

// The value reached by the first `count` steps; null when the path is missing there.
template <typename J>  // Json or const Json
J* Walk(J& from, const std::vector<Step>& steps, size_t count) {
  J* at = &from;
  for (size_t s = 0; s < count; ++s) {
    const Step& step = steps[s];
    if (step.isIndex) {
      if (!at->is_array() || step.index >= at->size()) return nullptr;
      at = &(*at)[step.index];
    } else {
      if (!at->is_object()) return nullptr;
      auto it = at->find(step.name);
      if (it == at->end()) return nullptr;
      at = &*it;
    }
  }
  return at;
}

const Json* Find(const Json& root, std::string_view path) {
  auto steps = ParsePath(path);
  return steps ? Walk(root, *steps, steps->size()) : nullptr;
}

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
      if (++depth > deepest) deepest = depth;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

// The value of a local JSON text; nullopt when it is not strict JSON.
std::optional<Json> ParseLocal(std::string_view local) {
  const std::string utf8 = LocalToUtf8(local);
  if (NestingDepth(utf8) > kMaxDepth) return std::nullopt;
  Json value = Json::parse(utf8, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::string ToLocalJson(const Json& value) {
  std::string utf8;
  WriteJson(value, utf8);
  return Utf8ToLocal(utf8);
}

// Puts `value` at the path; nothing when the steps before the last do not lead to a container.
void Assign(Json& root, std::string_view path, Json value) {
  auto steps = ParsePath(path);
  if (!steps) return;
  Json* parent = Walk(root, *steps, steps->size() - 1);
  if (parent == nullptr) return;
  const Step& last = steps->back();
  if (last.isIndex) {
    if (!parent->is_array() || last.index > parent->size()) return;
    if (last.index == parent->size()) {
      parent->push_back(std::move(value));
    } else {
      (*parent)[last.index] = std::move(value);
    }
  } else if (parent->is_object()) {
    (*parent)[last.name] = std::move(value);
  }
}

std::optional<Json> ValueOf(std::string_view text, bool asJson) {
  if (!asJson) return Json(LocalToUtf8(text));
  return ParseLocal(text.empty() ? std::string_view("{}") : text);
}

}  // namespace

JsonDoc::JsonDoc() : tree_(std::make_unique<Tree>()) {}
JsonDoc::~JsonDoc() = default;
JsonDoc::JsonDoc(JsonDoc&&) noexcept = default;
JsonDoc& JsonDoc::operator=(JsonDoc&&) noexcept = default;

void JsonDoc::Init() {
  if (!tree_) tree_ = std::make_unique<Tree>();
  tree_->root = Json::object();
}

bool JsonDoc::Parse(std::string_view text) {
  if (!tree_) Init();
  tree_->root = nullptr;
  auto value = ParseLocal(text);
  if (!value) return false;
  tree_->root = std::move(*value);
  return !tree_->root.is_null();
}

std::string JsonDoc::ToJson() const { return tree_ ? ToLocalJson(tree_->root) : std::string(); }

void JsonDoc::Clear() { Init(); }

void JsonDoc::SetText(std::string_view path, std::string_view value, bool asJson) {
  if (!tree_) return;
  if (auto json = ValueOf(value, asJson)) Assign(tree_->root, path, std::move(*json));
}

void JsonDoc::SetNumber(std::string_view path, double value) {
  if (tree_) Assign(tree_->root, path, Json(value));
}

double JsonDoc::GetNumber(std::string_view path) const {
  const Json* at = tree_ ? Find(tree_->root, path) : nullptr;
  return at != nullptr && at->is_number() ? at->get<double>() : 0.0;
}

std::string JsonDoc::GetText(std::string_view path, bool asJson) const {
  const Json* at = tree_ ? Find(tree_->root, path) : nullptr;
  if (at == nullptr) return {};
  if (asJson) return ToLocalJson(*at);
  switch (at->type()) {
    case Json::value_t::null:
      return {};
    case Json::value_t::string:
      return Utf8ToLocal(at->get_ref<const std::string&>());
    case Json::value_t::number_float: {
      const double number = at->get<double>();
      return std::isfinite(number) ? FormatJsonNumber(number) : std::string();
    }
    default:
      return ToLocalJson(*at);
  }
}

int JsonDoc::Count(std::string_view path) const {
  if (!tree_) return 0;
  const Json* at = path.empty() ? &tree_->root : Find(tree_->root, path);
  if (at == nullptr || !(at->is_array() || at->is_object())) return 0;
  return static_cast<int>(at->size());
}

void JsonDoc::SetItem(int index, std::string_view value, bool asJson) {
  if (!tree_ || !tree_->root.is_array() || index < 0) return;
  const auto at = static_cast<size_t>(index);
  if (at > tree_->root.size()) return;
  auto json = ValueOf(value, asJson);
  if (!json) return;
  if (at == tree_->root.size()) {
    tree_->root.push_back(std::move(*json));
  } else {
    tree_->root[at] = std::move(*json);
  }
}

void JsonDoc::Reset(int kind) {
  if (!tree_) Init();
  if (kind == 0) tree_->root = nullptr;
  if (kind == 4) tree_->root = Json::object();
  if (kind == 5) tree_->root = Json::array();
}

bool JsonDoc::Has(std::string_view path) const {
  const Json* at = tree_ ? Find(tree_->root, path) : nullptr;
  return at != nullptr && !at->is_null();
}

}  // namespace qunbot
