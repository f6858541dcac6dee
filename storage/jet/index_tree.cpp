#include "storage/jet/index_tree.h"

#include <algorithm>

#include "storage/jet/data_page.h"
#include "storage/jet/page_file.h"

namespace qunbot::jet {
namespace {

// New pages carry numbers from here on until Finish gives them their place in the file (a Jet
// file has fewer than 2^24 pages, so these never meet a real page).
constexpr uint32_t kFreshBase = 0xFF000000;
constexpr int kMaxDepth = 16;
constexpr size_t kNone = static_cast<size_t>(-1);

// An entry's key and row pointer: on an intermediate page, without the child page.
std::string KeyPart(const std::string& entry, bool leaf) {
  return leaf ? entry : entry.substr(0, entry.size() - 4);
}

}  // namespace

IndexTree::IndexTree(uint32_t tdef, uint32_t root, PageReader read)
    : tdef_(tdef), root_(root), read_(std::move(read)), nextFresh_(kFreshBase) {}

Status IndexTree::Load(uint32_t number, int level, Node** out) {
  auto it = nodes_.find(number);
  if (it != nodes_.end()) {
    *out = &it->second;
    return Status::Ok();
  }
  if (level > kMaxDepth) return Status::Corruption(PagePrefix(number) + "index too deep");
  ByteSpan bytes;
  Status s = read_(number, &bytes);
  if (!s.ok()) return s;
  Node node;
  s = ParseIndexPage(bytes, &node.page);
  if (!s.ok()) return Status::Corruption(PagePrefix(number) + s.message());
  if (node.page.tdef != tdef_)
    return Status::Corruption(PagePrefix(number) + "index page of another table");
  if (!node.page.leaf && node.page.entries.empty()) {
    return Status::Corruption(PagePrefix(number) + "empty index node");
  }
  node.level = level;
  if (!node.page.leaf && node.page.tail != 0) {
    // The tail child has no entry on the page: its entry, its own last one, is read when a change
    // needs it (ResolveTail); until then only its child page stands here.
    node.page.entries.push_back(ChildPageBytes(node.page.tail));
    node.tailPending = true;
  }
  *out = &nodes_.emplace(number, std::move(node)).first->second;
  return Status::Ok();
}

Status IndexTree::ResolveTail(Node* node) {
  if (!node->tailPending) return Status::Ok();
  Node* child = nullptr;
  Status s = Load(node->page.tail, node->level + 1, &child);
  if (s.ok()) s = ResolveTail(child);
  if (!s.ok()) return s;
  if (child->page.entries.empty())
    return Status::Corruption(PagePrefix(node->page.tail) + "empty index page");
  node->page.entries.back() =
      KeyPart(child->page.entries.back(), child->page.leaf) + ChildPageBytes(node->page.tail);
  node->tailPending = false;
  return Status::Ok();
}

// On an intermediate page: the first child whose last entry is not below the target, or else
// the last child.
Status IndexTree::Descend(const std::string& target, std::vector<Step>* path) {
  path->clear();
  uint32_t number = root_;
  for (int level = 0;; ++level) {
    for (const Step& step : *path) {
      if (step.page == number) return Status::Corruption(PagePrefix(number) + "index loops");
    }
    Node* node = nullptr;
    Status s = Load(number, level, &node);
    if (!s.ok()) return s;
    if (node->page.leaf) {
      path->push_back({number, 0});
      return Status::Ok();
    }
    const std::vector<std::string>& entries = node->page.entries;
    size_t i = 0;
    while (i + 1 < entries.size() && entries[i].compare(0, entries[i].size() - 4, target) < 0) ++i;
    path->push_back({number, i});
    number = EntryChildPage(entries[i]);
  }
}

Status IndexTree::Locate(const std::string& entry, std::vector<Step>* path, Node** leaf,
                         size_t* at) {
  Status s = Descend(entry, path);
  if (!s.ok()) return s;
  *leaf = &nodes_.at(path->back().page);
  const std::vector<std::string>& entries = (*leaf)->page.entries;
  *at = static_cast<size_t>(std::lower_bound(entries.begin(), entries.end(), entry) -
                            entries.begin());
  return Status::Ok();
}

Status IndexTree::Add(const std::string& entry) { return Change(entry, true); }

Status IndexTree::Remove(const std::string& entry) { return Change(entry, false); }

Status IndexTree::Change(const std::string& entry, bool add) {
  std::vector<Step> path;
  Node* leaf = nullptr;
  size_t at = 0;
  Status s = Locate(entry, &path, &leaf, &at);
  if (!s.ok()) return s;
  std::vector<std::string>& entries = leaf->page.entries;
  const bool held = at < entries.size() && entries[at] == entry;
  if (add && held) return Status::Corruption("the index already holds the entry");
  if (!add && !held) return Status::NotFound("the index lacks the entry");
  if (add) {
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), entry);
  } else {
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(at));
  }
  leaf->changed = true;
  return Settle(&path, add ? at : kNone);
}

Status IndexTree::RemoveRow(const std::string& rowPointer) {
  std::vector<Step> path;
  Status s = Descend(std::string(), &path);
  if (!s.ok()) return s;
  Node* leaf = &nodes_.at(path.back().page);
  for (;;) {
    for (const std::string& e : leaf->page.entries) {
      if (e.size() >= 4 && e.compare(e.size() - 4, 4, rowPointer) == 0)
        return Remove(std::string(e));
    }
    if (leaf->page.next == 0) return Status::NotFound("no index entry points at the row");
    s = Load(leaf->page.next, static_cast<int>(path.size()) - 1, &leaf);
    if (!s.ok()) return s;
  }
}

Status IndexTree::HasKey(const std::string& key, bool* found) {
  const std::string first = key + std::string(4, '\0');  // below every row pointer
  std::vector<Step> path;
  Node* leaf = nullptr;
  size_t at = 0;
  Status s = Locate(first, &path, &leaf, &at);
  if (!s.ok()) return s;
  const std::vector<std::string>& entries = leaf->page.entries;
  *found = at < entries.size() && entries[at].size() == key.size() + 4 &&
           entries[at].compare(0, key.size(), key) == 0;
  return Status::Ok();
}

Status IndexTree::EntriesWithKey(const std::string& key, std::vector<std::string>* found) {
  found->clear();
  std::vector<Step> path;
  Node* leaf = nullptr;
  size_t at = 0;
  Status s = Locate(key + std::string(4, '\0'), &path, &leaf, &at);
  const int level = static_cast<int>(path.size()) - 1;
  while (s.ok()) {
    const std::vector<std::string>& entries = leaf->page.entries;
    for (; at < entries.size(); ++at) {
      if (entries[at].size() != key.size() + 4 || entries[at].compare(0, key.size(), key) != 0) {
        return Status::Ok();
      }
      found->push_back(entries[at]);
    }
    if (leaf->page.next == 0) return Status::Ok();
    s = Load(leaf->page.next, level, &leaf);
    at = 0;
  }
  return s;
}

Status IndexTree::EdgeEntry(bool last, std::string* entry, bool* found) {
  // Above every entry (keys are at most 510 bytes), or below them all.
  const std::string target = last ? std::string(kPageSize, '\xFF') : std::string();
  std::vector<Step> path;
  Status s = Descend(target, &path);
  if (!s.ok()) return s;
  const std::vector<std::string>& entries = nodes_.at(path.back().page).page.entries;
  *found = !entries.empty();
  if (*found) *entry = last ? entries.back() : entries.front();
  return Status::Ok();
}

Status IndexTree::Settle(std::vector<Step>* path, size_t insertedAt) {
  size_t level = path->size() - 1;
  for (;;) {
    const uint32_t number = (*path)[level].page;
    Node& node = nodes_.at(number);
    size_t insertedAbove = kNone;
    if (node.page.entries.empty()) {
      if (level == 0) {
        node.page.leaf = true;  // the index is empty: its root is an empty leaf
        node.page.level = 0;
      } else {
        Status s = Drop(number, (*path)[level - 1]);
        if (!s.ok()) return s;
      }
    } else if (!Fits(node.page.leaf, node.page.entries, 0, node.page.entries.size())) {
      Status s = Split(path, &level, insertedAt);
      if (!s.ok()) return s;
      insertedAbove = (*path)[level - 1].chosen + 1;
    } else if (level > 0 && !node.tailPending) {
      // The parent's entry follows the page's last one (a page whose tail was never read kept its
      // last entry, and so the parent's). A tail's entry is not on its parent's page.
      const Step& up = (*path)[level - 1];
      Node& parent = nodes_.at(up.page);
      std::string entry =
          KeyPart(node.page.entries.back(), node.page.leaf) + ChildPageBytes(number);
      const bool isTail =
          parent.page.entries.size() > 1 && up.chosen + 1 == parent.page.entries.size();
      if (isTail && parent.tailPending) {
        parent.page.entries[up.chosen] = std::move(entry);
        parent.tailPending = false;
      } else if (parent.page.entries[up.chosen] != entry) {
        parent.page.entries[up.chosen] = std::move(entry);
        parent.changed = parent.changed || !isTail;
      }
    }
    if (level == 0) return Status::Ok();
    --level;
    insertedAt = insertedAbove;
  }
}

// The root keeps its page (the definition names it): its entries move to a new child, which
// then splits like any other page.
Status IndexTree::NestRoot(std::vector<Step>* path) {
  Node& root = nodes_.at(root_);
  Status s = ResolveTail(&root);
  if (!s.ok()) return s;
  for (auto& [number, node] : nodes_) node.level += number == root_ ? 0 : 1;
  Node child;
  child.page = root.page;
  child.page.prev = child.page.next = 0;
  child.level = 1;
  child.fresh = child.changed = true;
  const uint32_t id = nextFresh_++;
  root.page.leaf = false;
  root.page.level = static_cast<uint8_t>(child.page.level + 1);
  root.page.entries = {KeyPart(child.page.entries.back(), child.page.leaf) + ChildPageBytes(id)};
  root.changed = true;
  nodes_.emplace(id, std::move(child));
  path->insert(path->begin() + 1, Step{id, (*path)[0].chosen});
  (*path)[0].chosen = 0;
  return Status::Ok();
}

// The page at `*level` keeps its first entries; a new page to its right takes the rest and
// enters the parent after it. A page that is the last of its level and overflowed by an entry
// added at its end keeps all but that entry, so that entries added in rising order fill pages
// whole, as Jet's do.
Status IndexTree::Split(std::vector<Step>* path, size_t* level, size_t insertedAt) {
  if (*level == 0) {
    Status s = NestRoot(path);
    if (!s.ok()) return s;
    *level = 1;
  }
  const uint32_t number = (*path)[*level].page;
  const Step up = (*path)[*level - 1];
  Node& node = nodes_.at(number);
  Status s = ResolveTail(&node);  // both halves' last entries go up to the parent
  if (!s.ok()) return s;
  std::vector<std::string>& entries = node.page.entries;
  const size_t n = entries.size();
  if (n < 2) return Status::NotSupported("an index entry is too large for an index page");
  std::vector<size_t> candidates;
  if (node.page.next == 0 && insertedAt == n - 1) candidates.push_back(n - 1);
  size_t total = 0, half = 0, middle = 0;
  for (const std::string& e : entries) total += e.size();
  while (middle < n && half + entries[middle].size() <= total / 2) half += entries[middle++].size();
  middle = std::clamp<size_t>(middle, 1, n - 1);
  for (size_t d = 0; d < n; ++d) {
    if (middle + d <= n - 1) candidates.push_back(middle + d);
    if (d > 0 && middle >= 1 + d) candidates.push_back(middle - d);
  }
  size_t k = 0;
  for (size_t c : candidates) {
    if (Fits(node.page.leaf, entries, 0, c) && Fits(node.page.leaf, entries, c, n)) {
      k = c;
      break;
    }
  }
  if (k == 0) return Status::NotSupported("index entries too large to split a page");

  const uint32_t id = nextFresh_++;
  Node fresh;
  fresh.fresh = fresh.changed = true;
  fresh.level = node.level;
  fresh.page.leaf = node.page.leaf;
  fresh.page.level = node.page.level;
  fresh.page.tdef = tdef_;
  fresh.page.entries.assign(entries.begin() + static_cast<std::ptrdiff_t>(k), entries.end());
  entries.resize(k);
  fresh.page.prev = number;
  fresh.page.next = node.page.next;
  if (node.page.next != 0) {
    Node* after = nullptr;
    Status s = Load(node.page.next, node.level, &after);
    if (!s.ok()) return s;
    after->page.prev = id;
    after->relinked = true;
  }
  node.page.next = id;
  node.changed = true;
  if (!node.page.leaf) {
    // Leaves are linked from first to last, but intermediate pages only among the children of
    // one parent: the two children now under different parents let go of each other.
    Node* left = nullptr;
    Node* right = nullptr;
    Status s = Load(EntryChildPage(entries.back()), node.level + 1, &left);
    if (s.ok()) s = Load(EntryChildPage(fresh.page.entries.front()), node.level + 1, &right);
    if (!s.ok()) return s;
    if (!left->page.leaf && left->page.next != 0) {
      left->page.next = 0;
      left->relinked = true;
    }
    if (!right->page.leaf && right->page.prev != 0) {
      right->page.prev = 0;
      right->relinked = true;
    }
  }
  Node& parent = nodes_.at(up.page);
  if (up.chosen + 1 == parent.page.entries.size())
    parent.tailPending = false;  // the new page is it
  parent.page.entries[up.chosen] = KeyPart(entries.back(), node.page.leaf) + ChildPageBytes(number);
  parent.page.entries.insert(
      parent.page.entries.begin() + static_cast<std::ptrdiff_t>(up.chosen + 1),
      KeyPart(fresh.page.entries.back(), fresh.page.leaf) + ChildPageBytes(id));
  parent.changed = true;
  nodes_.emplace(id, std::move(fresh));
  return Status::Ok();
}

// An empty page other than the root leaves its parent and its neighbours' links.
Status IndexTree::Drop(uint32_t number, const Step& up) {
  Node& node = nodes_.at(number);
  Node& parent = nodes_.at(up.page);
  if (up.chosen + 1 == parent.page.entries.size())
    parent.tailPending = false;  // the one before is known
  parent.page.entries.erase(parent.page.entries.begin() + static_cast<std::ptrdiff_t>(up.chosen));
  parent.changed = true;
  Node* peer = nullptr;
  if (node.page.prev != 0) {
    Status s = Load(node.page.prev, node.level, &peer);
    if (!s.ok()) return s;
    peer->page.next = node.page.next;
    peer->relinked = true;
  }
  if (node.page.next != 0) {
    Status s = Load(node.page.next, node.level, &peer);
    if (!s.ok()) return s;
    peer->page.prev = node.page.prev;
    peer->relinked = true;
  }
  node.freed = true;
  return Status::Ok();
}

bool IndexTree::Fits(bool leaf, const std::vector<std::string>& entries, size_t from, size_t to) {
  return TreePageFits(leaf, entries.data() + from, entries.data() + to);
}

bool IndexTree::Serialize(const Node& node, const std::map<uint32_t, uint32_t>& renumber,
                          std::string* out) const {
  auto real = [&](uint32_t page) {
    auto it = renumber.find(page);
    return it == renumber.end() ? page : it->second;
  };
  IndexPage page = node.page;
  page.tdef = tdef_;
  page.prev = real(page.prev);
  page.next = real(page.next);
  if (!page.leaf) {
    for (std::string& e : page.entries) {
      e.replace(e.size() - 4, 4, ChildPageBytes(real(EntryChildPage(e))));
    }
  }
  return BuildTreePage(std::move(page), out);
}

size_t IndexTree::NewPages() const {
  size_t count = 0;
  for (const auto& [number, node] : nodes_) count += node.fresh && !node.freed;
  return count;
}

Status IndexTree::Finish(const std::vector<uint32_t>& numbers, Writes* writes) const {
  *writes = Writes();
  std::map<uint32_t, uint32_t> renumber;
  size_t next = 0;
  for (const auto& [number, node] : nodes_) {  // new pages in the order they were made
    if (!node.fresh || node.freed) continue;
    if (next == numbers.size())
      return Status::InvalidArgument("too few page numbers for the index");
    renumber[number] = numbers[next++];
  }
  struct Order {
    int level;
    bool linksOnly;
    uint32_t number;
    bool operator<(const Order& o) const {
      return std::tie(level, linksOnly, number) < std::tie(o.level, o.linksOnly, o.number);
    }
  };
  std::vector<Order> order;
  for (const auto& [number, node] : nodes_) {
    if (node.freed) {
      if (!node.fresh) writes->freed.push_back(number);
    } else if (node.fresh) {
      std::string page;
      if (!Serialize(node, renumber, &page)) return Status::NotSupported("an index page overflows");
      writes->added.emplace_back(renumber.at(number), std::move(page));
    } else if (node.changed || node.relinked) {
      order.push_back({node.level, !node.changed, number});
    }
  }
  std::sort(order.begin(), order.end());
  for (const Order& o : order) {
    const Node& node = nodes_.at(o.number);
    std::string page;
    if (o.linksOnly) {  // the page as it is in the file, with its new neighbours
      ByteSpan bytes;
      Status s = read_(o.number, &bytes);
      if (!s.ok()) return s;
      page = bytes.Str(0, bytes.size);
      auto it = renumber.find(node.page.prev);
      Put32(page, 0x0C, it == renumber.end() ? node.page.prev : it->second);
      it = renumber.find(node.page.next);
      Put32(page, 0x10, it == renumber.end() ? node.page.next : it->second);
    } else if (!Serialize(node, renumber, &page)) {
      return Status::NotSupported("an index page overflows");
    }
    writes->changed.emplace_back(o.number, std::move(page));
  }
  return Status::Ok();
}

}  // namespace qunbot::jet
