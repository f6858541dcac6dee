// BuildIndexTree: a whole index laid out afresh from its entries, as the engine rebuilds an index
// that a killed writer left half-changed: leaves filled in order, then each level above made of
// its children's last entries (the last child of each page as its tail), up to the root.
//
// Pure function; any thread. Returns NotSupported when an entry is too large for a page.
// Layout: docs/jet4-format.md, "Index pages".
#ifndef QUNBOT_STORAGE_JET_INDEX_BUILD_H_
#define QUNBOT_STORAGE_JET_INDEX_BUILD_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "storage/jet/status.h"

namespace qunbot::jet {

// The page number of the i-th new page of a tree (from 0, in the order the pages are made).
using PageNumbering = std::function<uint32_t(size_t i)>;

// The tree of `entries` (key + row pointer, sorted, no two alike) for the table defined on page
// `tdef`: `*root` is the root page (which keeps its place, since nothing in the tree names it),
// and `*pages` the other pages, the i-th to be written at page `number(i)`.
Status BuildIndexTree(uint32_t tdef, const PageNumbering& number,
                      const std::vector<std::string>& entries, std::string* root,
                      std::vector<std::string>* pages);

}  // namespace qunbot::jet

#endif  // QUNBOT_STORAGE_JET_INDEX_BUILD_H_
