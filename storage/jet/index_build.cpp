#include "storage/jet/index_build.h"

#include <algorithm>

#include "storage/jet/index_page.h"
#include "storage/jet/page_file.h"

namespace qunbot::jet {
namespace {

// One page of the level being built, before it has a number.
struct Pending {
  IndexPage page;    // an intermediate page's entries include its tail child's, last
  std::string last;  // its last entry's key and row pointer
};

// The bytes `count` stored entries take when they add up to `sum` bytes, running from `first` to
// `last`, with the prefix BuildIndexPage gives them.
size_t StoredBytes(const std::string& first, const std::string& last, size_t count, size_t sum,
                   bool leaf) {
  return sum - (count > 1 ? SharedPrefix(first, last, leaf) * (count - 1) : 0);
}

// Packs `entries` into pages of one level, filling each page before starting the next. On an
// intermediate page the newest child is the tail, so its entry takes no room there.
std::vector<Pending> Pack(const std::vector<std::string>& entries, uint8_t height, uint32_t tdef) {
  const bool leaf = height == 0;
  constexpr size_t kRoom = kPageSize - kIndexEntriesStart;
  std::vector<Pending> level;
  size_t sum = 0;  // bytes of the current page's entries
  for (const std::string& e : entries) {
    if (!level.empty()) {
      const std::vector<std::string>& current = level.back().page.entries;
      size_t bytes = leaf
                         ? StoredBytes(current.front(), e, current.size() + 1, sum + e.size(), true)
                         : StoredBytes(current.front(), current.back(), current.size(), sum, false);
      if (bytes <= kRoom) {
        level.back().page.entries.push_back(e);
        sum += e.size();
        continue;
      }
    }
    Pending fresh;
    fresh.page.leaf = leaf;
    fresh.page.level = height;
    fresh.page.tdef = tdef;
    fresh.page.entries.push_back(e);
    level.push_back(std::move(fresh));
    sum = e.size();
  }
  for (Pending& p : level) {
    const std::string& e = p.page.entries.back();
    p.last = leaf ? e : e.substr(0, e.size() - 4);
  }
  return level;
}

}  // namespace

Status BuildIndexTree(uint32_t tdef, const PageNumbering& number,
                      const std::vector<std::string>& entries, std::string* root,
                      std::vector<std::string>* pages) {
  pages->clear();
  uint8_t height = 0;
  std::vector<Pending> level = Pack(entries, height, tdef);
  if (level.empty()) {  // an empty index: its root an empty leaf
    IndexPage empty;
    empty.tdef = tdef;
    return BuildTreePage(empty, root) ? Status::Ok() : Status::NotSupported("index page overflows");
  }
  const Status tooLarge = Status::NotSupported("an index entry is too large for an index page");
  while (level.size() > 1) {
    // Number this level's pages, link them, and make the level above from their last entries.
    const size_t first = pages->size();
    std::vector<std::string> up;
    for (size_t i = 0; i < level.size(); ++i)
      up.push_back(level[i].last + ChildPageBytes(number(first + i)));
    std::vector<Pending> above = Pack(up, static_cast<uint8_t>(height + 1), tdef);
    // Leaves are linked from first to last; intermediate pages only among one parent's children.
    const bool leaves = height == 0;
    size_t child = 0;
    for (const Pending& parent : above) {
      const size_t children = parent.page.entries.size();
      for (size_t k = 0; k < children; ++k, ++child) {
        IndexPage& p = level[child].page;
        p.prev = (leaves || k > 0) && child > 0 ? number(first + child - 1) : 0;
        p.next = (leaves || k + 1 < children) && child + 1 < level.size()
                     ? number(first + child + 1)
                     : 0;
      }
    }
    for (Pending& p : level) {
      std::string bytes;
      if (!BuildTreePage(p.page, &bytes)) return tooLarge;
      pages->push_back(std::move(bytes));
    }
    level = std::move(above);
    ++height;
  }
  return BuildTreePage(level.front().page, root) ? Status::Ok() : tooLarge;
}

}  // namespace qunbot::jet
