/*
 * Writes and reads a resource file: a 20-byte header, one 20-byte entry per item, the names, then
 * the data, with all numbers big-endian. Encode sorts the items and lays these areas out. Reading
 * can take the whole file with Decode, or only its front: MapBytes tells from the header how many
 * bytes to load, and DecodeMap then gives each item's data as a span. Both go through DecodeIn,
 * which checks every offset before using it.
 */
#include <algorithm>

#include "carbonlite/ResourceFile.h"

namespace cl::rsrc {
namespace {

void Put16(std::string& s, uint32_t v) {
  s += char(v >> 8);
  s += char(v);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v >> 16);
  Put16(s, v & 0xFFFF);
}
// The caller must make sure that two bytes exist at `at`. The uint8_t casts stop bytes from 0x80
// up from turning negative.
uint32_t Get16(std::string_view s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 8 | uint8_t(s[at + 1]);
}
uint32_t Get32(std::string_view s, size_t at) { return Get16(s, at) << 16 | Get16(s, at + 2); }

// Order by type, then id. Two items are duplicates when neither comes before the other.
bool Before(const Item& a, const Item& b) {
  return a.type != b.type ? a.type < b.type : a.id < b.id;
}

constexpr size_t kHeader = 20, kEntry = 20;

}  // namespace

std::string Encode(std::vector<Item> items) {
  std::stable_sort(items.begin(), items.end(), Before);
  std::string names, data;
  std::vector<int32_t> nameAt;
  std::vector<uint32_t> dataAt;
  for (const Item& it : items) {
    if (it.hasName) {
      nameAt.push_back(int32_t(names.size()));
      // The length is stored in one byte, so a longer name is cut to 255 characters.
      size_t n = std::min<size_t>(it.name.size(), 255);
      names += char(n);
      names.append(it.name, 0, n);
    } else {
      nameAt.push_back(-1);
    }
    // Each item's data starts at an even offset: 3 bytes followed by another item put the second
    // at 4, not 3. The padding isn't counted in the stored length.
    if (data.size() % 2) data += '\0';
    dataAt.push_back(uint32_t(data.size()));
    data += it.data;
  }
  size_t nameArea = kHeader + kEntry * items.size();
  size_t dataArea = nameArea + names.size();
  // Makes the data area start even as well. One item named "ab" has its names at 40 and takes 3
  // bytes, so the data moves from 43 to 44.
  if (dataArea % 2) {
    names += '\0';
    ++dataArea;
  }
  std::string f = "CLRS";
  Put16(f, 1);
  Put16(f, 0);
  Put32(f, uint32_t(items.size()));
  Put32(f, uint32_t(nameArea));
  Put32(f, uint32_t(dataArea));
  for (size_t i = 0; i < items.size(); ++i) {
    Put32(f, items[i].type);
    Put16(f, uint16_t(items[i].id));
    Put16(f, items[i].attributes & kStoredAttributes);
    Put32(f, uint32_t(nameAt[i]));
    Put32(f, dataAt[i]);
    Put32(f, uint32_t(items[i].data.size()));
  }
  return f + names + data;
}

uint64_t MapBytes(std::string_view head, uint64_t fileSize) {
  if (head.size() < kHeader) return fileSize;
  const uint64_t n = Get32(head, 8), nameArea = Get32(head, 12), dataArea = Get32(head, 16);
  // The names end where the data begins. With no names the two areas start together and the
  // entries alone are enough: 60 bytes for two items. A head too short to hold the header asks for
  // the whole file.
  return std::min(fileSize, dataArea > nameArea ? dataArea : kHeader + kEntry * n);
}

namespace {

// The entries of a file of `size` bytes whose first bytes are f; each
// item's data as a span of the file, or, with `copy`, copied into the item.
// False also when a name lies past f (the caller reads more and asks again).
bool DecodeIn(std::string_view f, uint64_t size, bool copy, std::vector<Item>& items, std::vector<Span>* spans) {
  items.clear();
  if (spans) spans->clear();
  if (f.size() < kHeader || f.substr(0, 4) != "CLRS" || Get16(f, 4) != 1) return false;
  uint64_t n = Get32(f, 8), nameArea = Get32(f, 12), dataArea = Get32(f, 16);
  // These sums are made in 64 bits from 32-bit fields, so a huge count can't wrap round and pass.
  if (kHeader + kEntry * n > size || nameArea < kHeader + kEntry * n || nameArea > size ||
      dataArea > size)
    return false;
  uint64_t nameEnd = dataArea > nameArea ? dataArea : size;
  // The entries must also lie within the bytes at hand, which bounds n before the reserve below.
  if (kHeader + kEntry * n > f.size()) return false;
  items.reserve(size_t(n));
  std::vector<Span> at;
  at.reserve(size_t(n));
  for (uint64_t i = 0; i < n; ++i) {
    size_t e = size_t(kHeader + kEntry * i);
    Item it;
    it.type = Get32(f, e);
    // Ids are signed: 0xFFFF reads back as -1.
    it.id = int16_t(Get16(f, e + 4));
    it.attributes = uint16_t(Get16(f, e + 6) & kStoredAttributes);
    int32_t nameOff = int32_t(Get32(f, e + 8));
    uint64_t dataOff = Get32(f, e + 12), len = Get32(f, e + 16);
    if (nameOff != -1) {
      uint64_t at = nameArea + uint64_t(uint32_t(nameOff));
      // The length byte must be in reach before it is read, and then the whole name must end
      // within both the name area and f.
      if (nameOff < 0 || at >= nameEnd || at >= f.size() || at + 1 + uint8_t(f[size_t(at)]) > nameEnd ||
          at + 1 + uint8_t(f[size_t(at)]) > f.size()) {
        items.clear();
        return false;
      }
      it.hasName = true;
      it.name = std::string(f.substr(size_t(at) + 1, uint8_t(f[size_t(at)])));
    }
    if (dataArea + dataOff + len > size) {
      items.clear();
      return false;
    }
    // Only Decode asks for copies, and it passes the whole file as f, so a span checked against
    // size lies within f too.
    if (copy) it.data = std::string(f.substr(size_t(dataArea + dataOff), size_t(len)));
    at.push_back({dataArea + dataOff, len});
    items.push_back(std::move(it));
  }
  // Sorted by (type, id) through an index, so that the spans follow.
  std::vector<size_t> order(items.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return Before(items[a], items[b]); });
  // After sorting, duplicates are neighbours, so comparing each pair is enough to refuse a file
  // with the same type and id twice.
  for (size_t i = 1; i < order.size(); ++i)
    if (!Before(items[order[i - 1]], items[order[i]])) {
      items.clear();
      return false;
    }
  std::vector<Item> sorted;
  sorted.reserve(items.size());
  for (size_t i : order) sorted.push_back(std::move(items[i]));
  items = std::move(sorted);
  // spans is filled only here, after every check, and so stays empty on failure. spans[i] belongs
  // to items[i].
  if (spans)
    for (size_t i : order) spans->push_back(at[i]);
  return true;
}

}  // namespace

bool Decode(std::string_view f, std::vector<Item>& items) { return DecodeIn(f, f.size(), true, items, nullptr); }

bool DecodeMap(std::string_view head, uint64_t fileSize, std::vector<Item>& items, std::vector<Span>& spans) {
  return DecodeIn(head, fileSize, false, items, &spans);
}

}  // namespace cl::rsrc
