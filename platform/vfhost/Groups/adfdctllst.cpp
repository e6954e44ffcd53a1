// List items: lines with records drawn by a plug-in's list procedure, the
// selection, enabled lines and scrolling; and the point conversions of the
// dialog core (items' rectangles are in the port's coordinates).
#include <algorithm>
#include <cstring>
#include <string>

#include "Groups/DialogKit.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/TextUtils.h"
#include "glue/Records/Dialog.h"
#include "vfhost/HostFn.h"
#include "vfhost/Model.h"

namespace vfhost {

// Draws the lines from the top one down until the item's rectangle is full. For each line the
// plug-in's procedure is called twice: message 1 asks for the height, message 0 draws in the
// rectangle worked out from it.
void Dialogs::drawList(Dialog& d, int32_t item) {
  DialogItem* it = d.item(item);
  if (!it || !it->list) return;
  // Counts calls that reach a list, even one with no lines to draw.
  ++it->listDraws;
  // The dialog stays on the stack while the procedures run. The early return comes before this
  // push, so each push meets its pop at the end.
  stack_.push_back(&d);
  GrafPtr port;
  GetPort(&port);
  // Drawing goes to the dialog's own port; the caller's port, fetched above, is set again after
  // the last line.
  SetPort(GetWindowPort(windowOf(d)));
  int y = it->rect.top + 1;
  // A line is started while its top lies inside the one-pixel border, so the last one may reach
  // below the rectangle. A negative top counts as 0.
  for (size_t line = size_t(std::max(0, it->top)); line < it->lines.size() && y < it->rect.bottom - 1; ++line) {
    const ADWord ref = it->lines[line];
    // A line starts with number 0, no record, and takes no room until it is given one.
    if (ref < 1 || ref > records.size()) continue;
    LineRecord& rec = records[ref - 1];
    auto data = rec.data.find(0x40000000u);
    const auto proc = listProcs_.find(rec.code);
    // A record without bytes under this key, or whose code has no procedure, is skipped and takes
    // no height either.
    if (data == rec.data.end() || proc == listProcs_.end()) continue;
    // Cleared for every line, so a procedure that sets no height leaves 0 and not the height of
    // the line before.
    uint8_t lineRec[20] = {};
    xmlprocinforec r{};
    r.line = lineRec;
    r.data = data->second.data();
    r.message = 1;
    host().fire(proc->second, &r, Fire::All, d.plugin);
    int16_t h = 0;
    // The answer to message 1 is a 16-bit height at byte 12, copied out since a byte array
    // promises no alignment.
    std::memcpy(&h, lineRec + 12, 2);
    // With no usable answer the height set by adxmetalist 2471 is taken.
    if (h <= 0) h = int16_t(rec.height);
    // With the item's top at 10 and heights of 16, the first line spans 11 to 27 and the second
    // starts at 27.
    const Rect rect{int16_t(y), int16_t(it->rect.left + 1), int16_t(y + h), int16_t(it->rect.right - 1)};
    // The rectangle's 8 bytes fill bytes 12 to 19, the end of the 20-byte record, and overwrite
    // the height that was read there.
    std::memcpy(lineRec + 12, &rect, sizeof rect);
    r.message = 0;
    // Reset so that the answer to message 1 does not carry over into the drawing call.
    r.result = 0;
    host().fire(proc->second, &r, Fire::All, d.plugin);
    y += h;
  }
  SetPort(port);
  stack_.pop_back();
}

}  // namespace vfhost

using vfhost::dialogs;

namespace {

// Null for a missing item and for one that is no list. Popups pass, because adfdctllst 2204 sets
// `list` on them too.
vfhost::DialogItem* List(int32_t item) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  return it && it->list ? it : nullptr;
}

// The top line is kept twice: in the item, and as a 16-bit number at byte 20 of the list handle
// once 2389 has made one. Change it through here, or the two drift apart.
void SetTop(vfhost::DialogItem& it, int32_t top) {
  it.top = top;
  if (it.listHandle) {
    const int16_t t = int16_t(top);
    std::memcpy(*it.listHandle + 20, &t, 2);
  }
}

}  // namespace

// Has to come before the other list calls, which refuse an item whose `list` flag is not set.
VF_HOSTFN(adfdctllst, 2202)(int32_t item, uint32_t style, int32_t) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it) return int32_t(paramErr);
  it->list = true;
  it->listStyle = style;
  return 0;
}

VF_HOSTFN(adfdctllst, 2208)(int32_t list, int32_t on) {
  vfhost::DialogItem* it = List(list);
  if (!it) return int32_t(paramErr);
  it->drawing = on != 0;
  return 0;
}

VF_HOSTFN(adfdctllst, 2211)(int32_t list, int32_t* count) {
  vfhost::DialogItem* it = List(list);
  if (!it) return int32_t(paramErr);
  *count = int32_t(it->lines.size());
  return 0;
}

namespace vfhost {

int32_t InsertLines(DialogItem& it, int32_t line, int32_t count) {
  const int32_t n = int32_t(it.lines.size());
  if (line == -2) line = 0;
  // `n` itself is a valid position, one past the last line, so adding at the end passes the check
  // below.
  if (line == -3) line = n;
  if (line < 0 || line > n || count < 0) return -1;
  // Lines added together take their room at once: one at a time, a list
  // filled with a hundred thousand doubles its room (and copies its lines)
  // at each step it outgrows, and may end with twice the room it needs.
  const size_t c = size_t(count);
  // New lines carry record number 0, meaning none, and start enabled.
  it.lines.insert(it.lines.begin() + line, c, 0);
  it.lineEnabled.insert(it.lineEnabled.begin() + line, c, true);
  // Texts and data words are kept for every line once a line has one: a
  // list whose lines are line records drawn by the plug-in (a tree of a
  // hundred thousand rows) has neither.
  const size_t before = it.lines.size() - c;
  if (!it.lineTexts.empty()) {
    it.lineTexts.resize(before);
    it.lineTexts.insert(it.lineTexts.begin() + line, c, std::string());
  }
  if (!it.lineData.empty()) {
    it.lineData.resize(before);
    it.lineData.insert(it.lineData.begin() + line, c, std::vector<uint8_t>());
  }
  // Headers exist from the first declared column, but the cells only from 2244, so here they may
  // still be empty. Each new row gets a string per column, which lets 2249 index it directly.
  if (!it.columnHeaders.empty()) {
    it.cells.resize(before);
    it.cells.insert(it.cells.begin() + line, c, std::vector<std::string>(it.columnHeaders.size()));
  }
  // The selection holds line numbers, so those at or after the insertion move with their lines.
  for (int32_t& s : it.selection)
    if (s >= line) s += count;
  if (!it.marks.empty()) {
    it.marks.resize(before);
    it.marks.insert(it.marks.begin() + line, c, std::vector<int32_t>());
  }
  // No selection is -1, which is below any valid `line` and so stays as it is.
  if (it.selected >= line) it.selected += count;
  return line;
}

int32_t InsertLine(DialogItem& it, int32_t line) { return InsertLines(it, line, 1); }

}  // namespace vfhost

VF_HOSTFN(adfdctllst, 2212)(int32_t list, int32_t line, int32_t* newLine) {
  vfhost::DialogItem* it = List(list);
  // A missing list and a refused position both end as -1, and so as paramErr.
  const int32_t at = it ? vfhost::InsertLine(*it, line) : -1;
  if (at < 0) return int32_t(paramErr);
  *newLine = at;
  return 0;
}

VF_HOSTFN(adfdctllst, 2215)(int32_t list, int32_t line) {
  vfhost::DialogItem* it = List(list);
  if (!it || line < 0 || size_t(line) >= it->lines.size()) return int32_t(paramErr);
  it->lines.erase(it->lines.begin() + line);
  it->lineEnabled.erase(it->lineEnabled.begin() + line);
  // Each optional list gets its own size check, since it is empty until a line first uses it.
  if (size_t(line) < it->lineTexts.size()) it->lineTexts.erase(it->lineTexts.begin() + line);
  if (size_t(line) < it->lineData.size()) it->lineData.erase(it->lineData.begin() + line);
  if (size_t(line) < it->cells.size()) it->cells.erase(it->cells.begin() + line);
  it->selection.erase(std::remove(it->selection.begin(), it->selection.end(), line), it->selection.end());
  for (int32_t& s : it->selection)
    if (s > line) --s;
  if (size_t(line) < it->marks.size()) it->marks.erase(it->marks.begin() + line);
  // Deleting the selected line leaves no selection; it does not pass to a neighbour.
  if (it->selected == line)
    it->selected = -1;
  else if (it->selected > line)
    --it->selected;
  return 0;
}

VF_HOSTFN(adfdctllst, 2216)(int32_t list, int32_t line, const uint8_t* text) {
  vfhost::DialogItem* it = List(list);
  if (!it || !text || line < 0 || size_t(line) >= it->lines.size()) return int32_t(paramErr);
  // The first text makes room for all lines; from then on InsertLines and 2215 keep the list in
  // step.
  it->lineTexts.resize(it->lines.size());
  it->lineTexts[size_t(line)] = std::string(reinterpret_cast<const char*>(text + 1), text[0]);
  return 0;
}

// A line that was never given a text yields an empty string and no error. At most 255 characters
// and the length byte are written.
VF_HOSTFN(adfdctllst, 2223)(int32_t list, int32_t line, uint8_t* text) {
  vfhost::DialogItem* it = List(list);
  if (!it || !text || line < 0 || size_t(line) >= it->lines.size()) return int32_t(paramErr);
  const std::string t = size_t(line) < it->lineTexts.size() ? it->lineTexts[size_t(line)] : std::string();
  text[0] = uint8_t(std::min<size_t>(t.size(), 255));
  std::memcpy(text + 1, t.data(), text[0]);
  return 0;
}

// Number 0 is refused, so a line that has a record can get another but cannot go back to none this
// way.
VF_HOSTFN(adfdctllst, 2218)(int32_t list, int32_t line, ADWord record) {
  vfhost::DialogItem* it = List(list);
  if (!it || line < 0 || size_t(line) >= it->lines.size() || record < 1 || record > dialogs().records.size())
    return int32_t(paramErr);
  it->lines[size_t(line)] = record;
  return 0;
}

// Gives 0 for a line that has no record yet.
VF_HOSTFN(adfdctllst, 2219)(int32_t list, int32_t line, ADWord* record) {
  vfhost::DialogItem* it = List(list);
  if (!it || line < 0 || size_t(line) >= it->lines.size()) return int32_t(paramErr);
  *record = it->lines[size_t(line)];
  return 0;
}

// Line -1 clears the single selection. The separate `selection` list is not touched, and 2229
// prefers that list when it has entries.
VF_HOSTFN(adfdctllst, 2224)(int32_t list, int32_t line) {
  vfhost::DialogItem* it = List(list);
  if (!it || line < -1 || line >= int32_t(it->lines.size())) return int32_t(paramErr);
  it->selected = line;
  return 0;
}

VF_HOSTFN(adfdctllst, 2228)(int32_t list, int32_t* line) {
  vfhost::DialogItem* it = List(list);
  if (!it) return int32_t(paramErr);
  *line = it->selected;
  return 0;
}

VF_HOSTFN(adfdctllst, 2232)(int32_t list, int32_t line, int32_t enable) {
  vfhost::DialogItem* it = List(list);
  if (!it || line < 0 || size_t(line) >= it->lines.size()) return int32_t(paramErr);
  it->lineEnabled[size_t(line)] = enable != 0;
  return 0;
}

// Scrolls as little as needed to bring the line into view, and not at all if it is there already.
VF_HOSTFN(adfdctllst, 2240)(int32_t list, int32_t line) {
  vfhost::DialogItem* it = List(list);
  if (!it || line < 0 || size_t(line) >= it->lines.size()) return int32_t(paramErr);
  // The line height is the first record's.
  int32_t h = 1;
  // The height is kept at 1 or more, as it divides the rectangle's height below.
  if (!it->lines.empty() && it->lines[0] >= 1 && it->lines[0] <= dialogs().records.size())
    h = std::max(1, dialogs().records[it->lines[0] - 1].height);
  const int32_t visible = std::max(1, (it->rect.bottom - it->rect.top) / h);
  if (line < it->top)
    SetTop(*it, line);
  else if (line >= it->top + visible)
    SetTop(*it, line - visible + 1);
  return 0;
}

VF_HOSTFN(adfdctllst, 2242)(int32_t list, int32_t width) {
  vfhost::DialogItem* it = List(list);
  if (!it || width < 0) return int32_t(paramErr);
  it->columnWidth = width;
  return 0;
}


// ---- Line records.
VF_HOSTFN(adxmetalist, 2444)(ADWord* record) {
  // The record's number is the count after adding it, so the first is 1 and 0 stays free to mean
  // none.
  dialogs().records.emplace_back();
  *record = ADWord(dialogs().records.size());
  return 0;
}

// Reads back the bytes that drawList hands to the procedure. A smaller size gets the leading
// bytes; a size beyond what is stored is an error and copies nothing.
VF_HOSTFN(adxmetalist, 2452)(ADWord record, int32_t, int32_t, int32_t size, void* out) {
  auto& rs = dialogs().records;
  if (record < 1 || record > rs.size() || size < 0) return int32_t(paramErr);
  auto d = rs[record - 1].data.find(0x40000000u);
  if (d == rs[record - 1].data.end() || d->second.size() < size_t(size)) return int32_t(paramErr);
  std::memcpy(out, d->second.data(), size_t(size));
  return 0;
}

// Copies the bytes in under the key, replacing earlier ones. The code is the record's, not the
// key's: the last call decides which procedure draws the line.
VF_HOSTFN(adxmetalist, 2455)(ADWord record, uint32_t key, int32_t code, const void* data, int32_t size, int32_t,
                             int32_t) {
  auto& rs = dialogs().records;
  if (record < 1 || record > rs.size() || size < 0 || (size && !data)) return int32_t(paramErr);
  const auto* b = static_cast<const uint8_t*>(data);
  rs[record - 1].data[key].assign(b, b + size);
  rs[record - 1].code = code;
  return 0;
}

// The height serves as drawList's fallback and, for a list's first record, as the line height when
// 2240 scrolls.
VF_HOSTFN(adxmetalist, 2471)(ADWord record, uint32_t, int32_t, int32_t width, int32_t height) {
  auto& rs = dialogs().records;
  if (record < 1 || record > rs.size()) return int32_t(paramErr);
  rs[record - 1].width = width;
  rs[record - 1].height = height;
  return 0;
}

// Texts are appended, so the order of these calls gives the index that 2477 reads by, and the
// first one is what 2337 shows.
VF_HOSTFN(adxmetalist, 2470)(ADWord record, uint32_t key, int32_t column, int32_t attributes, int32_t,
                             const uint8_t* text) {
  auto& rs = dialogs().records;
  if (record < 1 || record > rs.size() || key != 0x30000000u || !text) return int32_t(paramErr);
  rs[record - 1].texts.push_back({std::string(cl::PView(text)), attributes, column});
  return 0;
}

// ---- Drawing and the list record.
VF_HOSTFN(adfddev, 2361)(int32_t item) {
  vfhost::Dialog* d = dialogs().current();
  if (!d || !d->item(item)) return int32_t(paramErr);
  dialogs().drawList(*d, item);
  return 0;
}

// Makes the list's record on the first request and hands out the same memory afterwards, so the
// pointer is good as long as the item keeps its record.
VF_HOSTFN(adfddev, 2389)(ADWord control, int32_t, int32_t, void** record) {
  vfhost::DialogItem* it = vfhost::ItemOfControl(control);
  if (!it || !it->list) return int32_t(paramErr);
  if (!it->listRecord) {
    it->listRecord = std::make_shared<std::array<uint8_t, 56>>();
    it->listRecord->fill(0);
    it->listHandle = NewHandleClear(32);
    // The caller reaches the handle through byte 44 of the record, and the top line at byte 20 of
    // the handle.
    std::memcpy(it->listRecord->data() + 44, &it->listHandle, sizeof(Handle));
    // Called once the handle exists, so that scrolling done earlier is written into it too.
    SetTop(*it, it->top);
  }
  *record = it->listRecord->data();
  return 0;
}

// The rectangle is ignored: nothing is drawn, and only the request is counted.
VF_HOSTFN(adfddev, 2400)(const Rect*, int32_t) {
  if (!dialogs().current()) return int32_t(paramErr);
  ++dialogs().redrawn;
  return 0;
}

VF_HOSTFN(adfdctltxt, 2328)(int32_t item, int32_t option) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it) return int32_t(paramErr);
  it->textOption = option;
  return 0;
}

// ---- Points.
VF_HOSTFN(adfdcore, 2143)(Point pt, Point* out) {
  *out = pt;
  return 0;
}

VF_HOSTFN(adfdcore, 2144)(Point pt, Point* out) {
  *out = pt;
  return 0;
}

// Takes a point relative to the item's top left corner: for an item at top 40 and left 20, the
// point v 3, h 5 becomes v 43, h 25.
VF_HOSTFN(adfdcore, 2146)(int32_t item, Point pt, Point* out) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it) return int32_t(paramErr);
  *out = {int16_t(pt.v + it->rect.top), int16_t(pt.h + it->rect.left)};
  return 0;
}

VF_HOSTFN(adfdcore, 2148)(int32_t item, Point pt, Point* out) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it) return int32_t(paramErr);
  *out = {int16_t(pt.v + it->rect.top), int16_t(pt.h + it->rect.left)};
  return 0;
}

VF_HOSTFN(adxmetalist, 2469)(ADWord item, int32_t pictureId, uint32_t, int32_t) {
  vfhost::model().itemPictures[item] = pictureId;
  return 0;
}

VF_HOSTFN(adfdctltxt, 2330)(int32_t item, int32_t number) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it) return int32_t(paramErr);
  it->text = std::to_string(number);
  return 0;
}

VF_HOSTFN(adfdctltxt, 2337)(int32_t item, ADWord record) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  auto& rs = dialogs().records;
  if (!it || record < 1 || record > rs.size()) return int32_t(paramErr);
  it->shownRecord = record;
  // Only the record's first text is shown, and a record with none empties the item's text.
  it->text = rs[record - 1].texts.empty() ? std::string() : rs[record - 1].texts.front().text;
  return 0;
}

VF_HOSTFN(adxmetalist, 2477)(ADWord record, uint32_t key, int32_t index, uint8_t* text, int32_t max) {
  auto& rs = dialogs().records;
  if (record < 1 || record > rs.size() || key != 0x30000000u || !text || max < 0) return int32_t(paramErr);
  const auto& texts = rs[record - 1].texts;
  if (index < 0 || size_t(index) >= texts.size()) return int32_t(paramErr);
  // Cut to `max` characters and in any case to 255, the most a length byte can tell.
  cl::PSet(text, texts[size_t(index)].text.substr(0, size_t(std::min(max, 255))));
  return 0;
}

// Several lines selected together: `selection` in order, else the one.
VF_HOSTFN(adfdctllst, 2229)(int32_t list, int32_t after, int32_t* next) {
  vfhost::DialogItem* it = List(list);
  if (!it || !next) return int32_t(paramErr);
  // Works on a sorted copy, leaving the item's own order alone. Starting from -1 and passing each
  // answer back as `after`, a selection of 5 and 2 yields 2, then 5, then -1.
  std::vector<int32_t> sel = it->selection;
  if (sel.empty() && it->selected >= 0) sel.push_back(it->selected);
  std::sort(sel.begin(), sel.end());
  *next = -1;
  for (int32_t s : sel)
    if (s > after) {
      *next = s;
      break;
    }
  return 0;
}

// The four lists grow together, so a column's number means the same in each. Once 2244 has closed
// the columns, no more can be added.
VF_HOSTFN(adfdctllst, 2243)(int32_t list, uint32_t flags, int32_t header, int32_t width, int32_t, int32_t) {
  vfhost::DialogItem* it = List(list);
  if (!it || it->columnsDone) return int32_t(paramErr);
  it->columnHeaders.push_back(header);
  it->columnWidths.push_back(width);
  it->columnFlags.push_back(flags);
  it->columnOptions.push_back(0);
  return 0;
}

VF_HOSTFN(adfdctllst, 2244)(int32_t list) {
  vfhost::DialogItem* it = List(list);
  if (!it || it->columnHeaders.empty()) return int32_t(paramErr);
  it->columnsDone = true;
  // Gives the lines already present their empty cells; lines added later get theirs in
  // InsertLines.
  it->cells.assign(it->lines.size(), std::vector<std::string>(it->columnHeaders.size()));
  return 0;
}

VF_HOSTFN(adfdctllst, 4943)(int32_t list, int32_t column, int32_t option, int32_t) {
  vfhost::DialogItem* it = List(list);
  if (!it || column < 0 || size_t(column) >= it->columnOptions.size()) return int32_t(paramErr);
  it->columnOptions[size_t(column)] = option;
  return 0;
}

VF_HOSTFN(adfdctllst, 2249)(int32_t list, int32_t line, int32_t column, const uint8_t* text) {
  vfhost::DialogItem* it = List(list);
  // A list without declared columns has the one column of its lines' texts.
  if (it && text && !it->columnsDone && column == 0 && line >= 0 && size_t(line) < it->lines.size()) {
    it->lineTexts.resize(it->lines.size());
    it->lineTexts[size_t(line)] = std::string(cl::PView(text));
    return 0;
  }
  // With columns declared, the line is checked against the cells, because those are what is
  // written.
  if (!it || !text || !it->columnsDone || line < 0 || size_t(line) >= it->cells.size() || column < 0 ||
      size_t(column) >= it->columnHeaders.size())
    return int32_t(paramErr);
  it->cells[size_t(line)][size_t(column)] = std::string(cl::PView(text));
  // Column 0 is also the line's text.
  if (column == 0) {
    // Done so that 2223, which knows nothing of cells, returns the first column's text.
    it->lineTexts.resize(it->lines.size());
    it->lineTexts[size_t(line)] = it->cells[size_t(line)][0];
  }
  return 0;
}

namespace {

// A cell's mark slot, made on first use; null outside the list's lines.
int32_t* Mark(vfhost::DialogItem& it, int32_t line, int32_t column) {
  // Columns 0 to 63 are accepted, which bounds how far one call can grow a row.
  if (line < 0 || size_t(line) >= it.lines.size() || column < 0 || column > 63) return nullptr;
  // Rows grow only as far as the highest column marked, so a list without marks costs nothing. The
  // pointer returned holds only until the marks next change, so write through it at once.
  it.marks.resize(it.lines.size());
  auto& row = it.marks[size_t(line)];
  if (row.size() <= size_t(column)) row.resize(size_t(column) + 1);
  return &row[size_t(column)];
}

}  // namespace

VF_HOSTFN(adfdctllst, 4947)(int32_t list, int32_t line, int32_t column, int32_t mark, int32_t) {
  vfhost::DialogItem* it = List(list);
  int32_t* cell = it ? Mark(*it, line, column) : nullptr;
  if (!cell) return int32_t(paramErr);
  *cell = mark;
  return 0;
}

VF_HOSTFN(adfdctllst, 2245)(int32_t list, int32_t, int32_t state) {
  vfhost::DialogItem* it = List(list);
  if (!it) return int32_t(paramErr);
  it->rowActions = state;
  return 0;
}

// A static text's text as a new line record of one text line.
VF_HOSTFN(adfdctltxt, 2338)(int32_t item, ADWord* record) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it || !record) return int32_t(paramErr);
  // The reverse of 2337: the item's text becomes the single text of a fresh record, with
  // attributes and column 0.
  dialogs().records.emplace_back();
  dialogs().records.back().texts.push_back({it->text, 0, 0});
  *record = ADWord(dialogs().records.size());
  return 0;
}
