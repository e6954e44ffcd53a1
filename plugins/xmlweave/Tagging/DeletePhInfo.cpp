// Placeholders that vanish with deleted text or boxes, and the links a
// workspace made since its last save leaving the layouts again.
#include <algorithm>

#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "xmlweave/Scope.h"
#include "xmlweave/CurrentBox.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DynamicContent.h"
#include "xmlweave/GlobalXRefPool.h"
#include "xmlweave/PHInterface.h"
#include "xmlweave/Slugs.h"
#include "xmlweave/XRef.h"

namespace {

// Only the low byte of the host's answer counts, as in the tests in the link code.
bool IsTextBox(long box) { return (ad::adinfo_957(int32_t(box)) & 0xFF) != 0; }
bool IsPictureBox(long box) { return ad::adinfo_961(int32_t(box), 0) != 0; }

// The placeholders of this plug-in inside a box, as a vector.
std::vector<uint32_t> ContainedIn(long box) {
  uint8_t found = 0;
  int32_t count = 0;
  Ptr ids = nullptr;
  PHInterface::FindPHContained(MYADID, box, &found, &count, &ids, kScopeBox);
  std::vector<uint32_t> out;
  if (ids) {
    // A negative count is raised to 0, since the end of the range would otherwise lie before its
    // start. The ids are copied, so the host's block can be released at once and callers own only
    // the vector.
    out.assign(reinterpret_cast<uint32_t*>(ids), reinterpret_cast<uint32_t*>(ids) + std::max(count, 0));
    DisposePtr(ids);
  }
  return out;
}

}  // namespace

// The vector owns the handles in it. Emptying it any other way would leak them, so each new
// collection starts with this call.
void DynamicContent::ClearMDeletePhInfoVector() {
  for (DeletePhInfo& d : mDeletePhInfoVector)
    if (d.auxData) DisposeHandle(d.auxData);
  mDeletePhInfoVector.clear();
}

void DynamicContent::FillDelPhAuxData(const uint32_t* ids, int32_t count, int32_t collection) {
  for (int32_t i = 0; ids && i < count; ++i) {
    Handle aux = nullptr;
    if (PHInterface::AuxDataOfPlaceholder(ids[i], collection, &aux) != 0 || !aux) {
      // A handle that came along with an error code is still released here.
      if (aux) DisposeHandle(aux);
      return;
    }
    // Ownership of the handle passes to the vector; ClearMDeletePhInfoVector releases it later.
    mDeletePhInfoVector.push_back({aux, ids[i]});
  }
}

void DynamicContent::FillDelPhAuxData(Handle story, const uint32_t* ids, int32_t count, int32_t* collection) {
  int32_t own = 0;
  // A non-zero collection from the caller wins; a null pointer or a 0 makes the story supply it.
  if (!collection || !*collection) PHInterface::GetStoryPHCollection(story, &own);
  FillDelPhAuxData(ids, count, collection && *collection ? *collection : own);
}

void DynamicContent::FillDelPhAuxData(long box, const uint32_t* ids, int32_t count, int32_t* collection) {
  // Same rule as for a story, but the fallback is the collection of the box.
  const int32_t own = collection && *collection ? *collection : PHInterface::BoxCollection(ad::adadbox_4501(int32_t(box)));
  FillDelPhAuxData(ids, count, own);
}

void DynamicContent::BreakLinkOnBox(long box, unsigned long count, const uint32_t* ids) {
  // The story of a text box with chain neighbours lives on in them.
  const bool contentGoes = IsPictureBox(box) || (IsTextBox(box) && !ad::adadbox_2495(int32_t(box)) &&
                                                 !ad::adadbox_2496(int32_t(box)));
  if (!contentGoes) return;
  // Entries of an earlier deletion must go first, or they would be counted with this one.
  ClearMDeletePhInfoVector();
  FillDelPhAuxData(box, ids, int32_t(count), nullptr);
  if (!mDeletePhInfoVector.empty()) ContentAndLinkUpdate(1);
}

// Collects the boxes inside a group at any depth. The group itself is not inserted, and the set
// drops a box reached twice.
void DynamicContent::FillBoxidsFromGrpBox(const long& box, std::set<long>& boxes) {
  if (!ad::adinfo_958(int32_t(box))) {
    boxes.insert(box);
    return;
  }
  Handle members = nullptr;
  if (ad::adgroup_889(int32_t(box), &members) != 0 || !members) return;
  const long n = long(GetHandleSize(members)) / long(sizeof(int32_t));
  for (long i = 0; i < n; ++i) {
    const long member = reinterpret_cast<int32_t*>(*members)[i];
    // Skipping the group's own id keeps a group that lists itself from recursing without end.
    if (member && member != box) FillBoxidsFromGrpBox(member, boxes);
  }
  DisposeHandle(members);
}

void DynamicContent::GetBoxesToUpdate(long box, std::vector<long>& out) {
  std::set<long> boxes;
  FillBoxidsFromGrpBox(box, boxes);
  GetBoxesToUpdate(boxes, out);
}

// Empties the set it is given and puts out the first box of each chain that lies wholly inside it.
// For a chain 5, 6, 7 and the set {5, 6, 7} the result is 5. For {6, 7} it is nothing: 6 finds 5
// missing, and 7 then finds 6 already taken out.
void DynamicContent::GetBoxesToUpdate(std::set<long>& boxes, std::vector<long>& out) {
  while (!boxes.empty()) {
    const long box = *boxes.begin();
    boxes.erase(boxes.begin());
    // A chain box outside the set keeps the story.
    bool whole = true;
    long first = box;
    std::set<long> walked{box};
    // Walks towards the start of the chain. Boxes already walked end the loop, so links that form
    // a ring cannot keep it running.
    for (long b = ad::adadbox_2495(int32_t(box)); b && walked.insert(b).second; b = ad::adadbox_2495(int32_t(b))) {
      // erase does two jobs: it tells whether the neighbour was in the set, and it keeps the same
      // chain from being handled again from another of its boxes.
      if (!boxes.erase(b)) {
        whole = false;
        break;
      }
      first = b;
    }
    if (whole)
      for (long b = ad::adadbox_2496(int32_t(box)); b && walked.insert(b).second; b = ad::adadbox_2496(int32_t(b)))
        if (!boxes.erase(b)) {
          whole = false;
          break;
        }
    if (whole) out.push_back(first);
  }
}

// Collects over all boxes first and then updates once, so the boxes are handled as one deletion.
// Nothing is called when no placeholder was found.
void DynamicContent::UpdateWorkspaceFromBoxes(const std::vector<long>& boxes) {
  ClearMDeletePhInfoVector();
  for (long box : boxes) {
    const std::vector<uint32_t> ids = ContainedIn(box);
    if (!ids.empty()) FillDelPhAuxData(box, ids.data(), int32_t(ids.size()), nullptr);
  }
  if (!mDeletePhInfoVector.empty()) ContentAndLinkUpdate(1);
}

// The caller's set is empty afterwards, because GetBoxesToUpdate uses it up.
void DynamicContent::FindBoxesAndUpdateWorkspace(std::set<long>& boxes) {
  std::vector<long> v;
  GetBoxesToUpdate(boxes, v);
  UpdateWorkspaceFromBoxes(v);
}

void DynamicContent::DelPhIdsForGroupBox(long box) {
  std::vector<long> v;
  GetBoxesToUpdate(box, v);
  UpdateWorkspaceFromBoxes(v);
}

// --- unsaved links ------------------------------------------------------------------------

void DynamicContent::RemoveNewContentLinkMarker(Doc* workspace) {
  const int32_t open = ad::addoc_504();
  // The count includes the clipboard, which has no index of its own; an
  // index without a document (negative) is passed over.
  int32_t left = open;
  // With open at 3 and two layouts handled, left falls from 3 to 1 and the loop ends, the
  // remaining one being the clipboard. Skipped libraries do not lower left; the bound on index
  // ends the loop then.
  for (int32_t index = 0; index < open && left > 1; ++index) {
    const int16_t number = ad::adgetsetdoc_824(int16_t(index));
    if (number < 0 || isalib(number)) continue;
    RemoveNewContentLinkMarker(workspace, number);
    --left;
  }
}

namespace {

// Text-change reactions off, the content tool on and the layout's master
// pages hidden for the walk; all restored.
class QuietWalk {
 public:
  explicit QuietWalk(int32_t docRef) : mDoc(docRef), mTool(ad::adsystem_1886()) {
    DynamicContent::EnableChangeText(0);
    // The present state is stored before the next call hides the pages, so that the destructor has
    // it.
    ad::addocdisplay_583(mDoc, &mShown);
    ad::addocdisplay_584(mDoc, 0);
    ad::adsystem_1890(1);
  }
  // Text-change reactions come back last, after the tool and the display have been restored.
  ~QuietWalk() {
    ad::adsystem_1890(mTool);
    ad::addocdisplay_584(mDoc, mShown);
    DynamicContent::EnableChangeText(1);
  }
  QuietWalk(const QuietWalk&) = delete;
  QuietWalk& operator=(const QuietWalk&) = delete;

 private:
  int32_t mDoc;
  int16_t mTool;
  uint8_t mShown = 0;
};

}  // namespace

bool DynamicContent::RemoveNewContentLinkMarker(Doc* workspace, short layout) {
  // Declared before the walk object and so destroyed after it: tool and display are put back
  // before the document state is.
  Scope::PreserveDocState keep(layout);
  QuietWalk quiet(ad::addoc_4677(layout));
  long xrefIndex = -1;
  if (workspace) {
    // The layout's own project: the one current while it is.
    int32_t project = -1;
    ad::adproject_4791(ad::addoc_4677(layout), &project);
    XRefPool* pool = GlobalXRefPool::GetXRefPoolPointerFromFolianProj(project);
    XRefPool* own = workspace->GetXRefPool();
    if (!pool || !own || !own->GetSelf()) return false;
    xrefIndex = pool->IndexFromXRef(*own->GetSelf());
    // The layout's pool does not know this workspace, so no record can carry its index and the
    // walk is spared.
    if (xrefIndex == -1) return false;
  }
  const int16_t spreads = adnumsprds();
  for (int16_t spread = 1; spread <= spreads; ++spread)
    for (int32_t box = firstbox(spread, 0); box; box = ad::adbox_203(box, 0)) {
      if (IsTextBox(box)) {
        // Boxes further along a chain share the story of the first one, so only the first is
        // searched.
        if (ad::adadbox_2495(box)) continue;
        // Text boxes are made current for the removal and the previous box is put back; picture
        // boxes below go without this.
        const long previous = CurrentBox::SetBoxCur(box);
        RemoveNewEntriesInAuxData(box, workspace, xrefIndex);
        CurrentBox::SetBoxCur(previous);
      } else if (workspace && IsPictureBox(box)) {
        RemoveNewEntriesInAuxData(box, workspace, xrefIndex);
      }
    }
  // Says that the walk took place, not that any link was removed.
  return true;
}
