#include "robot/moderation/keyword_patterns.h"

#include <re2/filtered_re2.h>
#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>

#include "net/local_text_codec.h"

namespace qunbot {
namespace {

const std::string kRegexMark = "re:";
// The literal parts the filter asks for: at least one character of a CJK text (3 bytes of UTF-8).
constexpr int kMinAtomBytes = 3;
// Room for the automaton of the literal parts of a list of many thousand lines.
constexpr int64_t kAtomMemory = 256 << 20;

RE2::Options PatternOptions() {
  RE2::Options options;
  options.set_log_errors(false);
  options.set_encoding(RE2::Options::EncodingUTF8);
  return options;
}

// A wildcard line as an anchored expression: its literal runs quoted, each "*" any text.
std::string WildcardExpression(const std::string& utf8Line) {
  std::string expression = "(?s)^";
  size_t start = 0;
  for (size_t star = utf8Line.find('*');; star = utf8Line.find('*', start)) {
    const size_t end = star == std::string::npos ? utf8Line.size() : star;
    expression += RE2::QuoteMeta(utf8Line.substr(start, end - start));
    if (star == std::string::npos) break;
    expression += ".*";
    start = star + 1;
  }
  return expression + "$";
}

}  // namespace

// Which literal parts (the filter's atoms) a message holds: every part at once, one pass of an
// automaton over the message. The filter gives the parts lowercased, so they are found without
// regard to case, as RE2 folds it.
struct KeywordPatterns::Atoms {
  explicit Atoms(const std::vector<std::string>& atoms)
      : set(Options(), RE2::UNANCHORED), none(atoms.empty()) {
    for (const std::string& atom : atoms) set.Add(atom, nullptr);
    compiled = none || set.Compile();
  }
  static RE2::Options Options() {
    RE2::Options options = PatternOptions();
    options.set_literal(true);
    options.set_case_sensitive(false);
    options.set_max_mem(kAtomMemory);
    return options;
  }
  RE2::Set set;
  const bool none;  // no literal parts: only the patterns that have none are run
  bool compiled = false;
};

KeywordPatterns::KeywordPatterns(const std::string& keywordText)
    : filter_(std::make_unique<re2::FilteredRE2>(kMinAtomBytes)) {
  std::vector<bool> everything;  // by filter index: the line matches every message
  size_t start = 0;
  while (start <= keywordText.size()) {
    size_t end = keywordText.find("\r\n", start);
    if (end == std::string::npos) end = keywordText.size();
    std::string line = keywordText.substr(start, end - start);
    start = end + 2;
    if (line.empty()) continue;
    const bool regex = line.compare(0, kRegexMark.size(), kRegexMark) == 0;
    if (!regex && line.find('*') == std::string::npos) {
      plain_.insert(std::move(line));
      continue;
    }
    const std::string utf8 = LocalToUtf8(regex ? line.substr(kRegexMark.size()) : line);
    const std::string expression = regex ? utf8 : WildcardExpression(utf8);
    int id = -1;
    if (filter_->Add(expression, PatternOptions(), &id) != RE2::NoError) {
      RE2 invalid(expression, PatternOptions());
      problems_.push_back({line, "不是有效的正则表达式（" + Utf8ToLocal(invalid.error()) + "）"});
      continue;
    }
    const bool matchesAll = RE2::PartialMatch("", filter_->GetRE2(id));
    if (matchesAll) problems_.push_back({line, "会匹配每一条消息"});
    everything.push_back(matchesAll);
    lines_.push_back(std::move(line));
  }
  std::vector<std::string> atoms;
  if (!lines_.empty()) filter_->Compile(&atoms);
  atoms_ = std::make_unique<Atoms>(atoms);
  if (!atoms_->compiled) problems_.push_back({"", "关键字太多，无法全部编译"});
  // A line left out for matching everything keeps its place in the filter but never matches.
  for (size_t i = 0; i < everything.size(); ++i) {
    if (everything[i]) lines_[i].clear();
  }
}

KeywordPatterns::~KeywordPatterns() = default;

std::optional<std::string> KeywordPatterns::Match(const std::string& body) const {
  if (plain_.count(body) > 0) return body;
  if (lines_.empty() || !atoms_->compiled) return std::nullopt;
  const std::string utf8 = LocalToUtf8(body);
  std::vector<int> found;
  re2::RE2::Set::ErrorInfo error{};
  if (!atoms_->none && !atoms_->set.Match(utf8, &found, &error) &&
      error.kind != re2::RE2::Set::kNoError) {
    // The automaton ran out of room: every pattern is tried on its own instead.
    for (size_t i = 0; i < lines_.size(); ++i) {
      if (!lines_[i].empty() && RE2::PartialMatch(utf8, filter_->GetRE2(static_cast<int>(i))))
        return lines_[i];
    }
    return std::nullopt;
  }
  std::vector<int> matched;
  filter_->AllMatches(utf8, found, &matched);
  std::sort(matched.begin(), matched.end());
  for (int id : matched) {
    if (!lines_[id].empty()) return lines_[id];
  }
  return std::nullopt;
}

std::shared_ptr<const KeywordPatterns> KeywordPatternCache::For(const std::string& keywordText,
                                                                bool* made) {
  if (made != nullptr) *made = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = lists_.begin(); it != lists_.end(); ++it) {
      if (it->first != keywordText) continue;
      std::rotate(it, it + 1, lists_.end());  // the newest last
      return lists_.back().second;
    }
  }
  auto patterns = std::make_shared<const KeywordPatterns>(keywordText);
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [text, kept] : lists_) {
    if (text == keywordText) return kept;  // another thread made it meanwhile
  }
  if (made != nullptr) *made = true;
  if (lists_.size() == kKept) lists_.erase(lists_.begin());
  lists_.emplace_back(keywordText, patterns);
  return patterns;
}

}  // namespace qunbot
