// The workspace commands: the client reaches the XML plug-in's workspaces
// and their objects through the factory alone and hands back what it saw.
#include <cstring>
#include <string>

#include "ClientCommands.h"
#include "WorkspaceCommands.h"
#include "carbonlite/MacMemory.h"

namespace {

using korlanAD::KorlanADFactory;
using korlanAD::XmlItem;
using korlanAD::XmlWorkspace;

constexpr int kSlots = 8;
// Workspace objects the test keeps between commands, addressed by slot number. A filled slot owns
// an object the factory made, which goes back through Dispose when Put replaces it or kWsDispose
// empties the slot.
XmlWorkspace* gSlots[kSlots] = {};
// Owned by the client as well; kLinksReset replaces or drops it, and kLinksCount and
// kLinksAtOffset answer -1 while it is null.
korlanAD::DynamicContent* gLinks = nullptr;

std::string Narrow(const uint16_t* s) {
  std::string out;
  if (!s) return "(null)";
  for (uint16_t i = 1; i <= s[0]; ++i) out += s[i] < 0x80 ? char(s[i]) : '?';
  return out;
}

std::string PText(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

std::string NameOf(XmlWorkspace* ws) {
  if (!ws) return "(none)";
  unsigned char name[256] = {0};
  ws->GetName(name);
  return PText(name);
}

std::string NameOf(XmlItem* item) { return item ? Narrow(item->GetName()) : "(none)"; }

// Null means args[0] is outside 0 to 7. An empty slot is a valid pointer to a null workspace, so
// commands that need an object check both.
XmlWorkspace** Slot(const ClientCommand& c) {
  return c.args[0] >= 0 && c.args[0] < kSlots ? &gSlots[c.args[0]] : nullptr;
}

// The caller has created ws before the old object is released here. A null ws still takes the
// slot, with 0 in values[0] and "(none)" as output.
void Put(KorlanADFactory* f, XmlWorkspace** slot, XmlWorkspace* ws, ClientCommand& c) {
  f->Dispose(*slot);
  *slot = ws;
  c.values[0] = ws != nullptr;
  client::Output(c, NameOf(ws));
}

// An item and its subtree through the item objects: name, attributes in
// brackets, content in quotes, children in parentheses.
std::string Outline(KorlanADFactory* f, XmlItem* item) {
  // Example: an item root with attribute a=1 and children b and c, where b holds hi, gives
  // root[a=1](b"hi",c). The item itself stays the caller's to dispose; the objects created in here
  // are disposed here.
  std::string s = NameOf(item);
  if (item->HasAttributes()) {
    korlanAD::XmlItemAttributeList* list = item->CreateAttributeList();
    s += "[";
    for (int32_t i = 0; i < list->GetXmlItemAttributeCount(); ++i) {
      korlanAD::XmlItemAttribute* a = list->CreateXmlItemAttributeAt(i);
      unsigned char name[256] = {0};
      a->GetName(name);
      char** v = a->GetValue();
      // A null value prints like an empty one, as a=; otherwise the handle's size gives the
      // length.
      s += (i ? "," : "") + PText(name) + "=" + (v ? std::string(*v, size_t(GetHandleSize(v))) : "");
      f->Dispose(a);
    }
    s += "]";
    f->Dispose(list);
  }
  if (item->HasContent()) s += "\"" + std::string(*item->GetContent(), size_t(item->GetContentSize())) + "\"";
  XmlItem* child = item->CreateChild();
  if (!child) return s;
  s += "(";
  for (bool first = true; child; first = false) {
    s += (first ? "" : ",") + Outline(f, child);
    // The sibling is reached through child, so it must be fetched before child is disposed.
    XmlItem* next = child->CreateNextSibl();
    f->Dispose(child);
    child = next;
  }
  return s + ")";
}

// Null ends missed by the id walk: previous of first children, next of
// last children.
int64_t Misses(korlanAD::XmlTree* t, korlanAD::XmlItemId* id) {
  int64_t n = 0;
  // An item without children adds nothing. Otherwise the two checks add 1 for each end that is not
  // null, then the walk goes into every child, so a tree with proper ends gives 0.
  if (korlanAD::XmlItemId* c = t->GetChild(id)) {
    n += t->GetPrevSibl(c) != nullptr;
    n += t->GetNextSibl(t->GetLastChild(id)) != nullptr;
    for (; c; c = t->GetNextSibl(c)) n += Misses(t, c);
  }
  return n;
}

// The item at a pre-order position under the root.
korlanAD::XmlItemId* Nth(korlanAD::XmlTree* t, korlanAD::XmlItemId* id, int64_t& n) {
  // n is shared by reference through the recursion and drops by one for each item visited. With a
  // root whose children are A, holding A1, and B, n = 2 passes the root and A and hits A1; n = 3
  // gives B. A position past the last item, or a negative one, ends in null.
  if (n-- == 0) return id;
  for (korlanAD::XmlItemId* c = t->GetChild(id); c; c = t->GetNextSibl(c))
    if (korlanAD::XmlItemId* hit = Nth(t, c, n)) return hit;
  return nullptr;
}

void ListLinks(ClientCommand& c) {
  std::string out;
  for (int32_t i = 0;; ++i) {
    XmlWorkspace* ws = nullptr;
    XmlItem* item = nullptr;
    int32_t start = 0, end = 0;
    if (!gLinks->GetDynamicContentInfoAt(i, &ws, &item, &start, &end)) break;
    out += NameOf(ws) + " " + NameOf(item) + " " + std::to_string(start) + " " + std::to_string(end) + "\n";
  }
  client::Output(c, out);
}

}  // namespace

// Takes the commands 100 to 199. Answers -1 when the factory, a slot's workspace or an object it
// needs is missing; otherwise the findings go into values and the output text.
int32_t WorkspaceCommand(ClientCommand& c) {
  KorlanADFactory* f = client::Factory();
  if (!f) return -1;
  switch (c.command) {
    case client::kWsAt:
      if (!Slot(c)) return -1;
      Put(f, Slot(c), f->CreateXmlWorkspaceAt(int32_t(c.args[1]), uint8_t(c.args[2])), c);
      return 0;
    case client::kWsDispose:
      if (!Slot(c)) return -1;
      f->Dispose(*Slot(c));
      *Slot(c) = nullptr;
      return 0;
    case client::kWsInfo: {
      XmlWorkspace* ws = Slot(c) ? *Slot(c) : nullptr;
      if (!ws) return -1;
      c.values[0] = ws->IsNew();
      c.values[1] = ws->IsDirty();
      c.values[2] = ws->IsTemplate();
      c.values[3] = ws->IsHidden();
      c.values[4] = ws->IsStandalone();
      c.values[5] = ws->GetDefEncoding();
      unsigned char path[256] = {0}, full[256] = {0};
      ws->GetPath(path);
      ws->GetFullPath(full);
      client::Output(c, NameOf(ws) + "|" + PText(path) + "|" + PText(full));
      return 0;
    }
    case client::kWsOutline: {
      XmlWorkspace* ws = Slot(c) ? *Slot(c) : nullptr;
      korlanAD::XmlTree* tree = ws ? ws->GetXml() : nullptr;
      if (!tree) return -1;
      korlanAD::XmlItemId* root = tree->GetRootItemId();
      c.values[0] = tree->GetParent(root) == nullptr;
      c.values[1] = Misses(tree, root);
      // Ids and item objects are two ways through the same tree: Misses has checked the first,
      // Outline now walks the second.
      XmlItem* item = tree->CreateRootItem();
      client::Output(c, Outline(f, item));
      f->Dispose(item);
      return 0;
    }
    case client::kWsCurrentItem: {
      XmlWorkspace* ws = Slot(c) ? *Slot(c) : nullptr;
      if (!ws) return -1;
      // Both forms of CreateCurrentItem are tried and their names printed side by side, so a
      // current attribute id on item a reads "a a/id".
      XmlItem* item = ws->CreateCurrentItem();
      std::string out = NameOf(item);
      f->Dispose(item);
      korlanAD::XmlItemAttribute* attribute = nullptr;
      c.values[0] = ws->CreateCurrentItem(&item, &attribute);
      out += " " + NameOf(item);
      if (attribute) {
        unsigned char name[256] = {0};
        attribute->GetName(name);
        out += "/" + PText(name);
      }
      f->Dispose(item);
      f->Dispose(attribute);
      client::Output(c, out);
      return 0;
    }
    case client::kLinksReset:
      f->Dispose(gLinks);
      gLinks = c.args[0] ? nullptr : f->CreateDynamicContent();
      // A nonzero args[0] asks only for the disposal, and a null list is then a success.
      return gLinks || c.args[0] ? 0 : -1;
    case client::kLinksCount:
      if (!gLinks) return -1;
      // ListLinks finds its own end rather than using this count, so the test can compare the two.
      c.values[0] = gLinks->GetDynamicContentCount(int32_t(c.args[0]), int32_t(c.args[1]), int32_t(c.args[2]));
      ListLinks(c);
      return 0;
    case client::kLinksAtOffset: {
      if (!gLinks) return -1;
      XmlWorkspace* ws = nullptr;
      XmlItem* item = nullptr;
      // Marks: 77 and 78 coming back in values[1] and values[2] mean the call left both numbers
      // alone.
      int32_t start = 77, end = 78;
      c.values[0] = gLinks->GetDynamicContentInfoAtOffset(int32_t(c.args[0]), int32_t(c.args[1]), &ws, &item,
                                                          &start, &end);
      c.values[1] = start;
      c.values[2] = end;
      client::Output(c, ws || item ? NameOf(ws) + "/" + NameOf(item) : "(untouched)");
      return 0;
    }
    case client::kLinkInfo: {
      XmlWorkspace* ws = Slot(c) ? *Slot(c) : nullptr;
      korlanAD::XmlTree* tree = ws ? ws->GetXml() : nullptr;
      if (!tree) return -1;
      int64_t n = c.args[1];
      korlanAD::XmlItemId* id = Nth(tree, tree->GetRootItemId(), n);
      if (!id) return -1;
      XmlItem* item = tree->CreateXmlItem(id);
      // As above, 99 in an answer means the call did not write that number.
      int16_t doc = 99;
      int32_t box = 99, start = 99, end = 99;
      c.values[0] = ws->GetDynamicContentInfo(item, &doc, &box, &start, &end);
      c.values[1] = doc;
      c.values[2] = box;
      c.values[3] = start;
      c.values[4] = end;
      f->Dispose(item);
      return 0;
    }
    case client::kGotoItemOf: {
      XmlWorkspace* ws = Slot(c) ? *Slot(c) : nullptr;
      XmlWorkspace* other = c.args[1] >= 0 && c.args[1] < kSlots ? gSlots[c.args[1]] : nullptr;
      // Taken from the second slot, which may hold a workspace other than ws, so that ws can be
      // given an item of a different tree.
      korlanAD::XmlTree* tree = other ? other->GetXml() : nullptr;
      if (!ws || !tree) return -1;
      int64_t n = c.args[2];
      korlanAD::XmlItemId* id = Nth(tree, tree->GetRootItemId(), n);
      if (!id) return -1;
      XmlItem* item = tree->CreateXmlItem(id);
      ws->Goto(*item);
      c.values[0] = ws->ShowDynamicContent(item);
      int16_t doc = 99;
      int32_t box = 99, start = 99, end = 99;
      c.values[1] = ws->GetDynamicContentInfo(item, &doc, &box, &start, &end);
      f->Dispose(item);
      return 0;
    }
    case client::kNullArguments: {
      XmlWorkspace* ws = Slot(c) ? *Slot(c) : nullptr;
      if (!ws) return -1;
      ws->GetName(nullptr);
      ws->GetPath(nullptr);
      ws->GetFullPath(nullptr);
      unsigned char name[256] = {0};
      ws->GetName(name);
      // Read after the three null calls, to show that the object still answers.
      c.values[0] = name[0] > 0;
      XmlItem* item = reinterpret_cast<XmlItem*>(1);
      c.values[1] = ws->CreateCurrentItem(nullptr, nullptr);
      // Two facts in one number: the call's answer, plus 10 if item still holds the mark 1. An
      // answer of 0 with item untouched gives 10.
      c.values[2] = ws->CreateCurrentItem(&item, nullptr) + 10 * (item == reinterpret_cast<XmlItem*>(1));
      c.values[3] = ws->SetClientData(0x584D4C43u, nullptr, 16, 0, 1);
      korlanAD::XternalRef* ref = f->CreateExternalReference(ws);
      if (!ref) return -1;
      ref->GetXRefCount();
      c.values[4] = ref->GetSourcePath(nullptr);
      c.values[5] = ref->GetSourceUniqueId(nullptr);
      c.values[6] = ref->GetPath(0, nullptr);
      c.values[7] = ref->GetUniqueId(0, nullptr);
      f->Dispose(ref);
      unsigned char text[37] = {36};
      std::memcpy(text + 1, "01234567-89ab-cdef-0123-456789abcdef", 36);
      korlanAD::VUUID* id = f->CreateVUUID(&text);
      if (!id) return -1;
      c.values[8] = id->GetString(nullptr);
      f->Dispose(id);
      korlanAD::ContextMenu* menu = f->CreateContextMenu(f->AllocateContextMenuId());
      if (!menu) return -1;
      c.values[9] = menu->InsertMenuItem(nullptr, -3);
      c.values[10] = menu->GetRowCount();
      f->Dispose(menu);
      return 0;
    }
    case client::kXRef: {
      korlanAD::XternalRef* ref = nullptr;
      // args[0] picks the overload: 0 passes args[1] as a number, anything else takes the
      // workspace in slot args[1].
      if (c.args[0] == 0) {
        ref = f->CreateExternalReference(int32_t(c.args[1]));
      } else {
        if (c.args[1] < 0 || c.args[1] >= kSlots || !gSlots[c.args[1]]) return -1;
        ref = f->CreateExternalReference(gSlots[c.args[1]]);
      }
      if (!ref) return -1;
      c.values[0] = ref->GetXRefType(0);
      c.values[1] = ref->GetXRefCount();
      c.values[2] = ref->GetSourceType();
      std::string out;
      for (int32_t i = 0; i < c.values[1]; ++i) {
        unsigned char path[256] = {0}, text[37] = {0};
        ref->GetPath(i, path);
        ref->GetUniqueId(i, &text);
        out += std::to_string(ref->GetXRefType(i)) + " " + std::to_string(ref->IsOpen(i)) + " " + PText(text) + " " +
               PText(path) + "\n";
      }
      client::Output(c, out);
      f->Dispose(ref);
      return 0;
    }
    case client::kUuid: {
      // The copy below reads exactly 36 bytes, so no other size may pass.
      if (c.inputSize != 36) return -1;
      unsigned char text[37];
      text[0] = 36;
      std::memcpy(text + 1, c.input, 36);
      korlanAD::VUUID* nil = f->CreateVUUID();
      korlanAD::VUUID* it = f->CreateVUUID(&text);
      korlanAD::VUUID* copy = f->CreateVUUID(&text);
      if (!nil || !it || !copy) return -1;
      // For a text that differs from the default object's value, operators that agree with each
      // other give 0, 1, 1, 0.
      c.values[0] = *nil == *it;
      c.values[1] = *nil != *it;
      c.values[2] = *it == *copy;
      c.values[3] = *it != *copy;
      unsigned char out[37] = {0};
      c.values[4] = nil->GetString(&out);
      it->GetString(&out);
      client::Output(c, PText(out));
      f->Dispose(nil);
      f->Dispose(it);
      f->Dispose(copy);
      return 0;
    }
    case client::kMenu: {
      korlanAD::ContextMenu* menu = f->CreateContextMenu(f->AllocateContextMenuId());
      korlanAD::ContextMenu* sub = f->CreateContextMenu(f->AllocateContextMenuId());
      if (!menu || !sub) return -1;
      // An octal escape ends at the first character that is not an octal digit, so \3 is the
      // length byte and the literal needs no split.
      unsigned char one[] = "\3One", two[] = "\3Two";
      menu->InsertMenuItem(one, -3);
      menu->InsertSeparator(-3);
      menu->InsertMenuItem(two, -3);
      menu->SetAuxData(2, 42);
      sub->InsertMenuItem(one, -3);
      c.values[0] = menu->GetMenuId();
      c.values[1] = menu->GetRowCount();
      int32_t aux = 0;
      // Reads the same row back; aux starts at 0, so 42 in values[2] can only come from the menu.
      menu->GetAuxData(2, &aux);
      c.values[2] = aux;
      c.values[3] = menu->AttachHierMenu(sub, 0);
      c.values[4] = sub->GetRowCount();
      f->Dispose(menu);
      f->Dispose(sub);
      return 0;
    }
    default: return client::kUnknownCommand;
  }
}
