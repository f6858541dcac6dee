// Writing a compacted copy of the database. Part of Database. Layout: docs/jet4-format.md,
// "Compacting".
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "storage/jet/data_page.h"
#include "storage/jet/database.h"
#include "storage/jet/index_build.h"
#include "storage/jet/index_key.h"
#include "storage/jet/index_page.h"
#include "storage/jet/row_cursor.h"
#include "storage/jet/row_encoder.h"
#include "storage/jet/text_codec.h"
#include "storage/jet/usage_map.h"

namespace qunbot::jet {
namespace {

// The page numbers of the new file: the fixed pages keep theirs (the catalog's ids name the
// definitions, the definitions name their maps' pages and their indexes' roots); every other page
// takes the lowest number not yet given, in the order the pages are made.
class PageLayout {
 public:
  explicit PageLayout(std::set<uint32_t> fixed) : fixed_(std::move(fixed)) {}
  uint32_t Take() {
    while (fixed_.count(next_)) ++next_;
    return next_++;
  }
  // One past the last page of the new file.
  uint32_t End() const { return std::max(next_, fixed_.empty() ? 0 : *fixed_.rbegin() + 1); }
  // Numbers below End() that no page took: the new file's free pages.
  bool IsHole(uint32_t page) const { return page >= next_ && !fixed_.count(page); }
  bool IsFixed(uint32_t page) const { return fixed_.count(page) != 0; }

 private:
  std::set<uint32_t> fixed_;
  uint32_t next_ = 1;
};

// The new file as it is written: pages at their numbers, in any order.
class Image {
 public:
  ~Image() {
    if (fd_ >= 0) ::close(fd_);
  }
  Status Create(const std::filesystem::path& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    return fd_ >= 0
               ? Status::Ok()
               : Status::IOError("cannot create " + path.string() + ": " + std::strerror(errno));
  }
  Status Put(uint32_t number, const std::string& page) {
    for (size_t done = 0; done < kPageSize;) {
      ssize_t n = ::pwrite(fd_, page.data() + done, kPageSize - done,
                           static_cast<off_t>(number) * kPageSize + done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0)
        return Status::IOError("cannot write page " + std::to_string(number) + " of the copy");
      done += static_cast<size_t>(n);
    }
    return Status::Ok();
  }
  Status Finish(uint32_t pages) {
    if (::ftruncate(fd_, static_cast<off_t>(pages) * kPageSize) != 0 || ::fdatasync(fd_) != 0) {
      return Status::IOError(std::string("cannot finish the copy: ") + std::strerror(errno));
    }
    return Status::Ok();
  }

 private:
  int fd_ = -1;
};

// Rows packed into pages of one owner (a table, or "LVAL" for long values), a page at a time.
class PagePacker {
 public:
  PagePacker(uint32_t owner, PageLayout* layout, Image* image)
      : owner_(owner), layout_(layout), image_(image) {}
  // Puts `row` in the current page, or a new one when it does not fit; `*at` gets its pointer.
  Status Put(const std::string& row, RowId* at) {
    uint16_t slots = 0;
    if (!page_.empty()) SpanOf(page_).U16(kDataRowCount, &slots);
    if (page_.empty() || ContiguousFree(page_) < row.size() + 2 || slots >= kMaxRowsPerPage) {
      Status s = Close();
      if (!s.ok()) return s;
      page_ = NewDataPage(owner_);
      number_ = layout_->Take();
      pages_.push_back(number_);
      slots = 0;
    }
    PutRow(page_, row);
    *at = {number_, slots};
    return Status::Ok();
  }
  // Writes the current page out.
  Status Close() {
    Status s = page_.empty() ? Status::Ok() : image_->Put(number_, page_);
    page_.clear();
    return s;
  }
  const std::vector<uint32_t>& pages() const { return pages_; }

 private:
  uint32_t owner_;
  PageLayout* layout_;
  Image* image_;
  std::string page_;
  uint32_t number_ = 0;
  std::vector<uint32_t> pages_;
};

// A map to write at the end: the pages it must mark.
struct MapContent {
  uint32_t pointer = 0;
  std::vector<uint32_t> pages;
};

}  // namespace

Status Database::WriteCompacted(const std::filesystem::path& to) {
  std::vector<CatalogEntry> catalog;
  Status s = Catalog(&catalog);
  if (!s.ok()) return s;
  // The tables, and the pages that keep their numbers: a map's row page, and a reference map's
  // bitmap pages, among them.
  std::vector<TableDef> tables;
  std::set<uint32_t> fixed = {0};
  auto fixMap = [&](uint32_t pointer) {
    if (pointer == 0) return Status::Ok();
    fixed.insert(pointer >> 8);
    UsageMapView map;
    Status m = ViewMap(pointer, &map);
    fixed.insert(map.BitmapPages().begin(), map.BitmapPages().end());
    return m;
  };
  s = fixMap(kGlobalMapPointer);
  if (!s.ok()) return s;
  std::set<uint32_t> seenDefinitions;
  for (const CatalogEntry& e : catalog) {
    if (e.type != 1 || e.TdefPage() == 0 || !seenDefinitions.insert(e.TdefPage()).second) continue;
    TableDef t;
    std::string first;
    s = ReadTableDef(e.TdefPage(), &t, &first);
    if (!s.ok()) return Status::Corruption("table \"" + Utf16ToUtf8(e.name) + "\": " + s.message());
    if (t.realIndexes.size() != t.realIndexCount) {
      return Status::NotSupported("table \"" + Utf16ToUtf8(e.name) +
                                  "\": its index definitions cannot be read whole");
    }
    for (uint32_t p = t.page, n = 0; p != 0 && n < kMaxChainPages; ++n) {
      fixed.insert(p);
      ByteSpan page;
      if (!file_.Page(p, &page).ok() || !page.U32(4, &p)) break;
    }
    std::vector<uint32_t> pointers = {t.usedPagesPtr, t.freePagesPtr};
    for (const RealIndex& r : t.realIndexes) {
      pointers.push_back(r.usedPagesPtr);
      fixed.insert(r.firstPage);
    }
    for (const LongValueMaps& l : t.longValueMaps)
      pointers.insert(pointers.end(), {l.usedPagesPtr, l.freePagesPtr});
    for (uint32_t pointer : pointers) {
      s = fixMap(pointer);
      if (!s.ok()) return s;
    }
    t.properties = e.properties;
    tables.push_back(std::move(t));
  }
  PageLayout layout(fixed);
  Image image;
  s = image.Create(to);
  if (!s.ok()) return s;
  // The fixed pages as they are; their definitions' counts and their map rows change below.
  std::map<uint32_t, std::string> fixedPages;
  for (uint32_t p : fixed) {
    s = file_.Read(p, &fixedPages[p]);
    if (!s.ok()) return s;
  }
  std::vector<MapContent> maps;
  for (const TableDef& t : tables) {
    const std::string where = "table on page " + std::to_string(t.page) + ": ";
    PagePacker rows(t.page, &layout, &image);
    std::map<uint16_t, PagePacker> longValues;             // by column number
    std::map<uint16_t, std::vector<uint32_t>> chainPages;  // by column number
    std::map<RowId, RowId> moved;                          // old row → new row
    std::vector<std::vector<std::string>> entries(t.realIndexes.size());
    std::vector<bool> keyed(t.realIndexes.size());
    for (size_t i = 0; i < t.realIndexes.size(); ++i)
      keyed[i] = CanMakeKeys(t, t.realIndexes[i]).ok();
    RowCursor cursor(*this, t);
    Row values;
    RowFields fields;
    while (cursor.Next()) {
      std::string row = cursor.row().Str(0, cursor.row().size);
      s = fields.Parse(t, cursor.row());
      if (s.ok()) s = DecodeRow(t, cursor.row(), &values);
      if (!s.ok()) return Status::Corruption(where + s.message());
      // Long values stored apart are written anew, packed on the column's own pages.
      for (const Column& c : t.columns) {
        ByteSpan data;
        bool present = false;
        uint32_t lengthAndType = 0;
        if ((c.type != kMemo && c.type != kOle) || !fields.Find(c, &data, &present) || !present ||
            !data.U32(0, &lengthAndType) || (lengthAndType >> 24 & 0xC0) == 0x80) {
          continue;
        }
        std::string value;
        s = ReadLongValue(data, &value);
        if (!s.ok()) return Status::Corruption(where + s.message());
        PagePacker& packer =
            longValues.try_emplace(c.number, kLongValuePage, &layout, &image).first->second;
        std::string header(kLongValueHeader, '\0');
        RowId at;
        if (value.size() <= kMaxRowSize) {
          s = packer.Put(value, &at);
          Put32(header, 0, static_cast<uint32_t>(value.size()) | 0x40000000u);
        } else {
          // A chain: each piece names the next; the pieces go on pages of their own.
          const size_t room = kMaxRowSize - 4;
          std::vector<uint32_t> numbers;
          for (size_t i = 0; i * room < value.size(); ++i) numbers.push_back(layout.Take());
          for (size_t i = 0; s.ok() && i < numbers.size(); ++i) {
            std::string piece(4, '\0');
            if (i + 1 < numbers.size()) Put32(piece, 0, numbers[i + 1] << 8);
            piece.append(value, i * room, room);
            std::string page = NewDataPage(kLongValuePage);
            PutRow(page, piece);
            s = image.Put(numbers[i], page);
          }
          at = {numbers.front(), 0};
          Put32(header, 0, static_cast<uint32_t>(value.size()));
          chainPages[c.number].insert(chainPages[c.number].end(), numbers.begin(), numbers.end());
        }
        if (!s.ok()) return s;
        Put32(header, 4, at.page << 8 | at.slot);
        row.replace(static_cast<size_t>(data.data - cursor.row().data), kLongValueHeader, header);
      }
      RowId at;
      s = rows.Put(row, &at);
      if (!s.ok()) return s;
      moved[cursor.id()] = at;
      for (size_t i = 0; i < t.realIndexes.size(); ++i) {
        const RealIndex& index = t.realIndexes[i];
        if (!keyed[i] || ((index.flags & kIndexIgnoreNulls) && KeyColumnsNull(t, index, values)))
          continue;
        std::string key;
        s = IndexKey(t, index, values, &key);
        if (!s.ok()) return s;
        entries[i].push_back(key + EntryRowPointer(at.page, static_cast<uint8_t>(at.slot)));
      }
    }
    if (!cursor.status().ok()) return Status::Corruption(where + cursor.status().message());
    s = rows.Close();
    for (auto& [column, packer] : longValues) {
      if (s.ok()) s = packer.Close();
    }
    if (!s.ok()) return s;
    // The definition's row count; the table's maps.
    Put32(fixedPages[t.page], kTdefRowCount, static_cast<uint32_t>(moved.size()));
    if (t.usedPagesPtr != 0) maps.push_back({t.usedPagesPtr, rows.pages()});
    if (t.freePagesPtr != 0) {
      maps.push_back({t.freePagesPtr, rows.pages().empty()
                                          ? std::vector<uint32_t>()
                                          : std::vector<uint32_t>{rows.pages().back()}});
    }
    for (const LongValueMaps& l : t.longValueMaps) {
      std::vector<uint32_t> pages;
      auto packer = longValues.find(l.column);
      if (packer != longValues.end()) pages = packer->second.pages();
      auto chains = chainPages.find(l.column);
      if (chains != chainPages.end())
        pages.insert(pages.end(), chains->second.begin(), chains->second.end());
      std::sort(pages.begin(), pages.end());
      if (l.usedPagesPtr != 0) maps.push_back({l.usedPagesPtr, pages});
      if (l.freePagesPtr != 0) {
        maps.push_back(
            {l.freePagesPtr, packer == longValues.end() || packer->second.pages().empty()
                                 ? std::vector<uint32_t>()
                                 : std::vector<uint32_t>{packer->second.pages().back()}});
      }
    }
    // Every index afresh: from the rows' keys, or (an index the engine cannot key) from its
    // entries with their rows' new places.
    for (size_t i = 0; i < t.realIndexes.size(); ++i) {
      const RealIndex& index = t.realIndexes[i];
      if (!keyed[i]) {
        std::vector<IndexEntry> old;
        s = IndexEntries(t, i, &old);
        if (!s.ok()) return Status::Corruption(where + s.message());
        for (const IndexEntry& e : old) {
          auto to = moved.find(e.row);
          if (to != moved.end())
            entries[i].push_back(
                e.key + EntryRowPointer(to->second.page, static_cast<uint8_t>(to->second.slot)));
        }
      }
      std::sort(entries[i].begin(), entries[i].end());
      entries[i].erase(std::unique(entries[i].begin(), entries[i].end()), entries[i].end());
      std::string root;
      std::vector<std::string> pages;
      s = BuildIndexTree(
          t.page, [](size_t n) { return static_cast<uint32_t>(n + 1); }, entries[i], &root, &pages);
      std::vector<uint32_t> numbers(pages.size());
      for (uint32_t& n : numbers) n = layout.Take();
      if (s.ok())
        s = BuildIndexTree(
            t.page, [&](size_t n) { return numbers[n]; }, entries[i], &root, &pages);
      for (size_t k = 0; s.ok() && k < pages.size(); ++k) s = image.Put(numbers[k], pages[k]);
      if (!s.ok()) return s;
      fixedPages[index.firstPage] = root;
      numbers.push_back(index.firstPage);
      std::sort(numbers.begin(), numbers.end());
      if (index.usedPagesPtr != 0) maps.push_back({index.usedPagesPtr, numbers});
    }
  }
  // The maps, each in its own row (whose length cannot change): inline when its pages fit the
  // row's bitmap, else by reference, on bitmap pages it had or new ones.
  for (const MapContent& m : maps) {
    std::string& page = fixedPages.at(m.pointer >> 8);
    size_t start = 0, end = 0;
    uint16_t flags = 0;
    if (!RowBounds(page, m.pointer & 0xFF, &start, &end, &flags) || end - start < 5) {
      return Status::Corruption(PagePrefix(m.pointer >> 8) + "bad usage map row");
    }
    const size_t bits = (end - start - 5) * 8;
    uint32_t oldStart = 0;
    SpanOf(page).U32(start + 1, &oldStart);
    if (m.pages.empty() || m.pages.back() - m.pages.front() < bits) {
      uint32_t first = page[start] == 0 ? oldStart : 0;
      if (!m.pages.empty() && (m.pages.front() < first || m.pages.back() - first >= bits))
        first = m.pages.front();
      std::fill(page.begin() + static_cast<std::ptrdiff_t>(start),
                page.begin() + static_cast<std::ptrdiff_t>(end), '\0');
      Put32(page, start + 1, first);
      for (uint32_t p : m.pages)
        page[start + 5 + (p - first) / 8] =
            static_cast<char>(page[start + 5 + (p - first) / 8] | 1 << ((p - first) % 8));
      continue;
    }
    std::vector<uint32_t> bitmaps((end - start - 1) / 4, 0);
    std::map<uint32_t, std::string> groups;
    std::string empty(kPageSize, '\0');
    empty[0] = 0x05;
    empty[1] = 0x01;
    if (page[start] == 1) {  // the bitmap pages it had stay its own, marks or none
      for (size_t g = 0; g < bitmaps.size(); ++g) {
        SpanOf(page).U32(start + 1 + 4 * g, &bitmaps[g]);
        if (bitmaps[g] != 0) groups.emplace(static_cast<uint32_t>(g), empty);
      }
    }
    for (uint32_t p : m.pages) {
      const uint32_t g = p / kPagesPerMapPage;
      if (g >= bitmaps.size()) return Status::NotSupported("usage map is full");
      auto it = groups.emplace(g, empty).first;
      const uint32_t bit = p % kPagesPerMapPage;
      it->second[kMapPageBits + bit / 8] =
          static_cast<char>(it->second[kMapPageBits + bit / 8] | 1 << (bit % 8));
    }
    std::fill(page.begin() + static_cast<std::ptrdiff_t>(start),
              page.begin() + static_cast<std::ptrdiff_t>(end), '\0');
    page[start] = 1;
    for (auto& [g, bitmap] : groups) {
      if (bitmaps[g] == 0 || !layout.IsFixed(bitmaps[g])) bitmaps[g] = layout.Take();
      Put32(page, start + 1 + 4 * g, bitmaps[g]);
      fixedPages[bitmaps[g]] = bitmap;
    }
  }
  // The free-page map last, when the file's end is known: the holes between fixed pages, and every
  // page from the end on, are free (on each bitmap page of a reference map, as far as it reaches).
  const uint32_t pages = layout.End();
  auto isFree = [&](uint64_t p) { return p >= pages || layout.IsHole(static_cast<uint32_t>(p)); };
  {
    std::string& page = fixedPages.at(kGlobalMapPointer >> 8);
    size_t start = 0, end = 0;
    uint16_t flags = 0;
    if (!RowBounds(page, kGlobalMapPointer & 0xFF, &start, &end, &flags) || end - start < 5) {
      return Status::Corruption(PagePrefix(kGlobalMapPointer >> 8) + "bad free-page map");
    }
    auto mark = [](char* bits, uint64_t bit, bool on) {
      bits[bit / 8] = static_cast<char>(on ? bits[bit / 8] | 1 << (bit % 8)
                                           : bits[bit / 8] & ~(1 << (bit % 8)));
    };
    if (page[start] == 0) {
      uint32_t first = 0;
      SpanOf(page).U32(start + 1, &first);
      for (uint64_t bit = 0; bit < (end - start - 5) * 8; ++bit)
        mark(&page[start + 5], bit, isFree(first + bit));
    } else {
      for (size_t g = 0; start + 1 + 4 * g + 4 <= end; ++g) {
        uint32_t bitmap = 0;
        SpanOf(page).U32(start + 1 + 4 * g, &bitmap);
        if (bitmap == 0) continue;
        std::string& bits = fixedPages.at(bitmap);
        for (uint64_t bit = 0; bit < kPagesPerMapPage; ++bit) {
          mark(&bits[kMapPageBits], bit, isFree(static_cast<uint64_t>(g) * kPagesPerMapPage + bit));
        }
      }
    }
  }
  for (const auto& [number, page] : fixedPages) {
    s = image.Put(number, page);
    if (!s.ok()) return s;
  }
  const std::string empty(kPageSize, '\0');
  for (uint32_t p = 0; p < pages; ++p) {
    if (layout.IsHole(p)) {
      s = image.Put(p, empty);
      if (!s.ok()) return s;
    }
  }
  return image.Finish(pages);
}

}  // namespace qunbot::jet
