// IndexTree: one physical index's tree of pages, changed in memory entry by entry, then handed
// back as the page writes that carry the change to the file in a safe order.
//
// A full page splits in two (the root first moves its entries to a new child, so the tree grows
// a level and the root keeps its page); a page that loses its last entry leaves the tree (the root
// becomes an empty leaf instead). Nothing is written here: pages are read through the reader
// given, and every decision (and every refusal) is made before the caller writes anything.
//
// Not thread-safe; one Database call uses a tree under the file's exclusive lock. Corruption for
// pages that do not form an index of the table; NotSupported for an entry too large to share a
// page with another. Layout and write order: docs/jet4-format.md, "Index maintenance".
#ifndef QUNBOT_STORAGE_JET_INDEX_TREE_H_
#define QUNBOT_STORAGE_JET_INDEX_TREE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "storage/jet/bytes.h"
#include "storage/jet/index_page.h"
#include "storage/jet/status.h"

namespace qunbot::jet {

class IndexTree {
 public:
  // A view of page `number`, valid while the tree plans.
  using PageReader = std::function<Status(uint32_t number, ByteSpan* page)>;
  // The index of the table defined on page `tdef` whose root is page `root`.
  IndexTree(uint32_t tdef, uint32_t root, PageReader read);

  // Adds `entry` (key + row pointer) in its place; Corruption when the index already holds it.
  Status Add(const std::string& entry);
  // Removes `entry`; NotFound when the index lacks it.
  Status Remove(const std::string& entry);
  // Removes the entry whose row pointer is `rowPointer` (4 bytes, as entries end), whatever its
  // key, reading the leaves in order until it is found: for an entry whose key is not the one its
  // row makes (another Jet's). NotFound when no entry points at the row.
  Status RemoveRow(const std::string& rowPointer);
  // Whether an entry whose key is `key` is in the index.
  Status HasKey(const std::string& key, bool* found);
  // Every entry whose key is `key`, in index order: from the first one the tree leads to, along
  // the leaves while the key holds.
  Status EntriesWithKey(const std::string& key, std::vector<std::string>* entries);
  // The index's first (or last) entry; `found` false when the index is empty.
  Status EdgeEntry(bool last, std::string* entry, bool* found);

  // The pages the change adds to the tree.
  size_t NewPages() const;
  // The change as page writes. The new pages take the numbers given (NewPages() of them, in the
  // order of `added`); `changed` is in the order to write (parents before children, a page's
  // entries before its neighbours' links); `freed` pages have left the tree.
  struct Writes {
    std::vector<std::pair<uint32_t, std::string>> added;
    std::vector<std::pair<uint32_t, std::string>> changed;
    std::vector<uint32_t> freed;
  };
  Status Finish(const std::vector<uint32_t>& numbers, Writes* writes) const;

 private:
  // A page of the tree. An intermediate page's entries include its tail child's, last.
  struct Node {
    IndexPage page;
    int level = 0;          // 0 for the root
    bool fresh = false;     // new page, numbered at Finish
    bool changed = false;   // entries changed: written whole
    bool relinked = false;  // only its neighbour links changed
    bool freed = false;
    bool tailPending = false;  // the tail's entry holds only its child page, its key not yet read
  };
  // One page on the way down, and the entry followed from it.
  struct Step {
    uint32_t page = 0;
    size_t chosen = 0;
  };

  Status Change(const std::string& entry, bool add);
  Status Load(uint32_t number, int level, Node** node);
  // Reads the tail child's last entry into `node`'s tail entry (down the tails, as far as needed).
  Status ResolveTail(Node* node);
  Status Descend(const std::string& target, std::vector<Step>* path);
  // Descends to the leaf where `entry` belongs: `*leaf` is it, `*at` the place of the first of its
  // entries that is not below `entry`.
  Status Locate(const std::string& entry, std::vector<Step>* path, Node** leaf, size_t* at);
  // Brings the pages of `path` back into shape from the bottom up: parents' entries follow
  // their children's last entries, full pages split, empty pages leave the tree.
  // `insertedAt`: the position of the entry just added to the leaf, if any.
  Status Settle(std::vector<Step>* path, size_t insertedAt);
  Status Split(std::vector<Step>* path, size_t* level, size_t insertedAt);
  Status NestRoot(std::vector<Step>* path);
  Status Drop(uint32_t number, const Step& up);
  // Whether entries [from, to) fit one page.
  static bool Fits(bool leaf, const std::vector<std::string>& entries, size_t from, size_t to);
  // `node` as a page, with new pages' placeholders replaced through `renumber`.
  bool Serialize(const Node& node, const std::map<uint32_t, uint32_t>& renumber,
                 std::string* out) const;

  uint32_t tdef_;
  uint32_t root_;
  PageReader read_;
  std::map<uint32_t, Node> nodes_;
  uint32_t nextFresh_;
};

}  // namespace qunbot::jet

#endif  // QUNBOT_STORAGE_JET_INDEX_TREE_H_
