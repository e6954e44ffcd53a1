// One entry of an article: a box named by its unique id, resolved to the
// box number of the moment each time it is read.
#include <cstring>

#include "articlepal/Articles.h"
#include "articlepal/Globals.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"

namespace {

// Resolves an entry's unique id to a live box and reads or changes what that box shows: its name,
// its icon and a short preview of its text or picture file name. The readers start with GetBoxID
// and give up when it returns 0, so an entry that outlives its box yields an empty string or -1.
// Names live in the host, not in the entry, and making an entry for an unnamed box gives that box
// a default name chosen by its content kind. Strings carry their length in byte 0.
struct DefaultRow {
  int16_t item, icon;
};

bool PlainSubKind(uint8_t s) { return s == 1 || s == 2 || s == 4; }

bool IsTable(int32_t box) {
  if (!tablePresent || !gTableFuncHndl || !*gTableFuncHndl) return false;
  // Entry 10 is read next, so the function table must hold at least 11 entries; a shorter one
  // counts as no table.
  if (GetHandleSize(reinterpret_cast<Handle>(gTableFuncHndl)) < Size(11 * sizeof(ADWord))) return false;
  ADWord f = (*gTableFuncHndl)[10];
  if (!f) return false;
  uint8_t table = 0;
  reinterpret_cast<int32_t (*)(int32_t, uint8_t*)>(f)(box, &table);
  return table != 0;
}

// The content kinds' default names and icons.
DefaultRow DefaultsOf(int32_t box) {
  uint8_t kind = 0, sub = 0;
  ad::adadbox_2494(box, &kind, &sub);
  switch (kind) {
    case 0: return PlainSubKind(sub) ? DefaultRow{13, 20016} : DefaultRow{43, 20014};
    case 2: return IsTable(box) ? DefaultRow{41, 20020} : DefaultRow{42, 20019};
    case 3:
      // A following box in the chain wins over the sub-kind. The palette later recognises a linked
      // text box by this icon, 20013.
      if (ad::adadbox_2496(box)) return {15, 20013};
      return PlainSubKind(sub) ? DefaultRow{14, 20018} : DefaultRow{11, 20014};
    case 4: return {12, 20015};
    default: return {16, 20014};
  }
}

// Cuts the text so that the length byte cannot overflow: with 254 characters held, adding three
// dots stores one.
void Append(unsigned char* s, const char* text, size_t n) {
  n = std::min<size_t>(n, 255 - s[0]);
  std::memcpy(s + 1 + s[0], text, n);
  s[0] = uint8_t(s[0] + n);
}

}  // namespace

ArticleBox::ArticleBox(Article* owner, int32_t box, const int32_t* uniqueId) : owner_(owner), boxId_(box) {
  if (uniqueId)
    uniqueId_ = *uniqueId;
  else
    SetUniqueID();
  // Must come after the id is set, since SetDefaults finds the box through uniqueId_.
  SetDefaults();
}

void ArticleBox::SetUniqueID() {
  if (ad::adbox_222(boxId_)) uniqueId_ = ad::adbox_2919(boxId_, 1);
}

void ArticleBox::SetBoxID(int32_t box) {
  boxId_ = box;
  SetUniqueID();
}

int32_t ArticleBox::GetDocRef() const {
  const Articles* list = owner_ ? owner_->GetArticles() : nullptr;
  return ad::addoc_4677(list ? list->GetDocID() : CurrentDocNumber());
}

int32_t ArticleBox::GetBoxID() const {
  int32_t box = 0;
  if (uniqueId_ == 0) return 0;
  ad::adbox_228(GetDocRef(), uniqueId_, &box);
  return box;
}

void ArticleBox::SetDefaults() {
  const int32_t box = GetBoxID();
  if (!box) return;
  Str255 name;
  GetName(name);
  // A box that already has a name keeps it.
  if (name[0]) return;
  GetArticleString(20000, DefaultsOf(box).item, name);
  ad::adbox_223(box, name);
}

void ArticleBox::GetName(unsigned char* name) const {
  name[0] = 0;
  const int32_t box = GetBoxID();
  if (!box || adgetboxname(box, name) != 0) name[0] = 0;
}

int32_t ArticleBox::SetName(const unsigned char* name) {
  const int32_t box = GetBoxID();
  // Leaves before the compound step begins, so a lost box does not start a step without its
  // adundo_4482.
  if (!box) return -1;
  beginCompoundUndo(8, 0);
  return ad::adundo_4482(ad::adbox_223(box, name));
}

int16_t ArticleBox::GetDisplayIconID() const {
  const int32_t box = GetBoxID();
  return box ? DefaultsOf(box).icon : int16_t(-1);
}

void ArticleBox::ShowInDoc(int32_t box) const {
  if (!box) box = GetBoxID();
  if (!box || !ad::adbox_222(box)) return;
  ad::adbox_209(box);
  ad::adbox_210(box);
}

void ArticleBox::MyExtractFlName(const unsigned char* path, unsigned char* out) {
  int start = 1;
  for (int i = 1; i <= path[0]; ++i)
    if (path[i] == ':' || path[i] == '\\') start = i + 1;
  // For "Disk:ab.tif", 11 characters, the colon at 5 makes start 6 and the length 11 - 5 = 6.
  // Without a separator the whole path is copied.
  out[0] = uint8_t(path[0] - (start - 1));
  std::memmove(out + 1, path + start, out[0]);
}

void ArticleBox::GetTextPreview(int32_t box, int16_t limit, unsigned char* out) const {
  Handle text = nullptr;
  int32_t start = 0, end = 0, length = 0;
  if (ad::adgetsettext_849(box, &text, &start, &end, &length) != 0 || !text) return;
  int32_t pos = 0;
  // Appends to out, which the caller must have emptied. Three places stay free for the dots: with
  // a limit of 31 the loop stops at 28.
  while (out[0] < limit - 3) {
    const int32_t p = ad::adhidden_927(text, pos, 1, 224);
    if (p < 0 || p >= length) return;
    const int16_t c = ad::adhidden_925(text, p);
    pos = p + 1;
    if (c == 3 || c == 13) {
      Append(out, "...", 3);
      return;
    }
    if (c == 4) {
      // Code 4 shows nothing itself; reading goes on at the position returned for it.
      const int32_t next = ad::adtext_1949(text, p);
      if (next == -1 || next > length) return;
      pos = next;
      continue;
    }
    const char ch = c == 9 ? ' ' : char(c);
    Append(out, &ch, 1);
  }
  // Cut short with text remaining.
  const int32_t p = ad::adhidden_927(text, pos, 1, 224);
  if (p >= 0 && p < length) Append(out, "...", 3);
}

void ArticleBox::GetAbbrevContent(int16_t limit, unsigned char* out) const {
  out[0] = 0;
  const int32_t box = GetBoxID();
  // Below 4 there is no room for a character and the dots; above 255 the length byte could not
  // hold the result.
  if (!box || limit < 4 || limit > 255) return;
  if (ad::adinfo_957(box) & 0xFF) {
    GetTextPreview(box, limit, out);
    return;
  }
  if (!ad::adinfo_961(box, 0)) return;
  auto* rec = static_cast<adpictboxrec*>(ad::adadbox_4640(0, box, 0));
  if (!rec) return;
  // The picture data holds the file's path, length-prefixed, at 38.
  constexpr Size kPathAt = 38;
  if (rec->pictureFile && *rec->pictureFile && GetHandleSize(rec->pictureFile) > kPathAt) {
    Str255 path{};
    const auto* b = reinterpret_cast<const unsigned char*>(*rec->pictureFile) + kPathAt;
    // The stored length is held to the bytes present: a handle of 50 bytes allows at most 50 - 38
    // - 1 = 11.
    const Size n = std::min<Size>(b[0], GetHandleSize(rec->pictureFile) - kPathAt - 1);
    path[0] = uint8_t(n);
    std::memcpy(path + 1, b + 1, size_t(n));
    MyExtractFlName(path, out);
  }
  // Only after the path is copied out, since b points into a handle of this record.
  ad::adadbox_4641(rec, 1);
  if (out[0] > limit) {
    out[0] = uint8_t(limit - 3);
    Append(out, "...", 3);
  }
}

bool ArticleBox::IsInTextChain(int32_t box) const {
  if (!box || !(ad::adinfo_957(box) & 0xFF)) return false;
  return Articles::GetFirstBox(box) == GetBoxID();
}

bool ArticleBox::CompareContent(const unsigned char* a, const unsigned char* b) { return ad::adnumstr_1091(a, b) != 0; }
