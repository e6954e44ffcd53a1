// The colour popups: a list item filled with a document's colours.
#include <cstring>

#include "Groups/DialogKit.h"
#include "vfhost/HostFn.h"
#include "vfhost/Model.h"

// Fills the dialog list behind the given reference with one line per colour of the layout that
// owns the colours handle. Both functions insert a line, grow the parallel text and data arrays to
// match, and store the colour's name and two-byte number at the same index. The second also
// creates a dialog record for each line.
VF_HOSTFN(adcolorlist, 424)(int32_t list, Handle colors) {
  vfhost::DialogItem* it = vfhost::CurrentItem(list);
  vfhost::Layout* l = vfhost::model().layoutOfColors(colors);
  if (!it || !it->list || !l) return int32_t(paramErr);
  for (const vfhost::Color& c : l->colors) {
    const int32_t at = vfhost::InsertLine(*it, -3);
    it->lineTexts.resize(it->lines.size());
    it->lineTexts[size_t(at)] = c.name;
    it->lineData.resize(it->lines.size());
    std::vector<uint8_t>& data = it->lineData[size_t(at)];
    data.resize(2);
    std::memcpy(data.data(), &c.number, 2);
  }
  return 0;
}

VF_HOSTFN(adcolorlist, 423)(int32_t list, Handle colors) {
  vfhost::DialogItem* it = vfhost::CurrentItem(list);
  vfhost::Layout* l = vfhost::model().layoutOfColors(colors);
  if (!it || !it->list || !l) return int32_t(paramErr);
  for (const vfhost::Color& c : l->colors) {
    const int32_t at = vfhost::InsertLine(*it, -3);
    auto& records = vfhost::dialogs().records;
    records.emplace_back();
    records.back().texts.push_back({c.name, 0, 0});
    // The line stores its record's position counted from 1: with two records already held, the new
    // one is the third and the line gets 3.
    it->lines[size_t(at)] = ADWord(records.size());
    it->lineTexts.resize(it->lines.size());
    it->lineTexts[size_t(at)] = c.name;
    it->lineData.resize(it->lines.size());
    std::vector<uint8_t>& data = it->lineData[size_t(at)];
    data.resize(2);
    std::memcpy(data.data(), &c.number, 2);
  }
  return 0;
}
