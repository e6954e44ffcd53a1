#include "ImfCore/ImfNode.h"

#include "Igc/IgcCLocaleNumeric.h"
#include "Igc/IgcLoadRef.h"
#include "IgcMath/IgcRect.h"
#include "IgcWork/IgcWork_Config.h"
#include "IgcWork/IgcWork_Wanter.h"
#include "ImfCore/IgcStoreRefList.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfException.h"
#include "ImfCore/ImfImageState.h"
#include "ImfCore/ImfTile.h"
#include "ImfCore/ImfTileAddr.h"

#include "ImfChainRelease_.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Storage ids: 32 bits (the load list's width), unique among live nodes,
// never 0. Addresses would be neither on a 64-bit platform.
std::atomic<uint32_t> NextStorageId_{0};

uint32_t NewStorageId_()
{
    uint32_t id;
    do
        id = NextStorageId_.fetch_add(1, std::memory_order_relaxed) + 1;
    while (id == 0);
    return id;
}

// The root of the chain: the cached anchor once frozen, else found by
// walking the predecessors (an unfrozen node has no cached anchor yet).
ImfNode* Root_(ImfNode const* n)
{
    IgcSmartPointer<ImfNode> const a = n->anchor();
    if (a)
        return a.get();
    ImfNode* r = const_cast<ImfNode*>(n);
    while (ImfNode* p = r->predNodeRaw())
        r = p;
    return r;
}

// Floor and ceiling division for cell indices of possibly negative pixels.
int32_t FloorDiv_(int64_t a, int64_t b) { return static_cast<int32_t>(a >= 0 ? a / b : -((-a + b - 1) / b)); }
int32_t CeilDiv_(int64_t a, int64_t b) { return static_cast<int32_t>(a >= 0 ? (a + b - 1) / b : -((-a) / b)); }

// Appends every cell of `cells` (in cell indices), row by row with x
// fastest; false once the pixel sum has reached the budget.
class SpecFill_ {
public:
    SpecFill_(ImfTileAddrSpatialList& list, int64_t budget) : list_(list), budget_(budget) {}

    bool full() const noexcept { return full_; }
    bool belowBudget() const noexcept { return !full_ && sum_ < budget_; }

    bool cells(IgcRect const& cells, double scale, IgcXY d)
    {
        for (int32_t y = cells.mn().y; y < cells.mx().y; ++y)
            for (int32_t x = cells.mn().x; x < cells.mx().x; ++x) {
                list_.addTail(ImfTileAddrSpatial(scale, IgcUnitSquare(x, y), d));
                sum_ += static_cast<int64_t>(d.x) * d.y;
                if (sum_ >= budget_) {
                    full_ = true;
                    return false;
                }
            }
        return true;
    }

private:
    ImfTileAddrSpatialList& list_;
    int64_t budget_;
    int64_t sum_ = 0;
    bool full_ = false;
};

// Reads one blank-delimited word; empty at the end of the stream.
std::string Word_(std::istream& is)
{
    std::string w;
    is >> w;
    return w;
}

// A decimal id of at most 32 bits, digits only.
bool ParseId_(std::string const& w, uint32_t& id)
{
    if (w.empty() || w.size() > 10)
        return false;
    uint64_t v = 0;
    for (char c : w) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > UINT32_MAX)
        return false;
    id = static_cast<uint32_t>(v);
    return true;
}

}  // namespace

ImfNode::ImfNode(IgcRefCount2* owner) : IgcRefCount2Proxy(owner), storageId_(NewStorageId_()) {}

ImfNode::~ImfNode()
{
    delete[] name_;
}

ImfNode& ImfNode::operator=(ImfNode const&)
{
    IgcHurl__(IgcWhere::CreateRaw("ImfNode.h", 641));
}

uint32_t ImfNode::uniqueStorageId_() { return storageId_; }

void ImfNode::storeSelf_(std::ostream& os, IgcStoreRefList&)
{
    os << "ImfNode " << uniqueStorageId_() << '\n';
    os << className() << " has not implemented store\n";
}

void ImfNode::renameFile(IgcFilePath const& path)
{
    if (isAnchor())
        IgcThrow(new ImfEx_NoFileToRename(IgcWhere::CreateRaw("ImfNode", 182)));
    Root_(this)->renameFile(path);
}

IgcPow2 ImfNode::maxScale() const
{
    if (isAnchor())
        return IgcPow2().n(0);
    return Root_(this)->maxScale();
}

IgcPri ImfNode::speculativePri() const { return IgcPri::Raw(IgcPri::One().raw() + IgcPri::Half().raw()); }

void ImfNode::controllees(ImfControlleeList&) {}
void ImfNode::nodeAttachReceiver(IgcReceiver*) {}
void ImfNode::nodeDetachReceiver(IgcReceiver*) {}

void ImfNode::createSecondaryFile(IgcFilePath const& path, IgcBag const* options, IgcPri pri, IgcReceiver* r)
{
    if (isAnchor())
        IgcThrow(new ImfEx_NoFileToAttachSecondary(IgcWhere::CreateRaw("ImfNode", 470)));
    Root_(this)->createSecondaryFile(path, options, pri, r);
}

void ImfNode::cancelSecondaryFile()
{
    if (isAnchor())
        IgcThrow(new ImfEx_NoSecondaryFileToCancel(IgcWhere::CreateRaw("ImfNode", 477)));
    Root_(this)->cancelSecondaryFile();
}

void ImfNode::freeze()
{
    isFrozen_ = true;
    if (ImfNode* const pred = predNode_.get()) {
        anchor_ = pred->anchor();
        anchorDepth_ = pred->anchorDepth_ + 1;
    }
    if (!doSpeculativeWorkIsSet_)
        doSpeculativeWork_ = IgcWork_Config().speculativeEnabled != 0;
    ImfImageProps::freeze();
    if (doSpeculativeWork_)
        initSpeculativeWork();
}

void ImfNode::destroy()
{
    // A loop, not a recursion, down a long history.
    ImfChainRelease_::Hard(predNode_);
    anchor_ = nullptr;
    wanter_ = nullptr;
}

IgcSmartPointer<ImfNode> ImfNode::realize_() { return nullptr; }

char const* ImfNode::imageName() const { return "(Untitled)"; }

bool ImfNode::includes(IgcSmartPointer<ImfImage> const&) const { return false; }

void ImfNode::getEditMask(IgcSmartPointer<ImfLayer> const&, IgcSmartPointer<ImfImageState>&, IgcXY&) const {}

void ImfNode::attach(ImfNode* pred)
{
    ImfTileAddrSpatialHotlist const empty(ImfTileAddrSpatialHotlist::DefaultCapacity);
    attach(pred, empty);
}

void ImfNode::attach(ImfNode* pred, ImfTileAddrSpatialHotlist const& hotlist)
{
    predNode_ = pred;  // a destroyed predecessor is held as none
    masterHotlist_ = &hotlist;
    try {
        freeze();
    } catch (...) {
        masterHotlist_ = nullptr;
        throw;
    }
    masterHotlist_ = nullptr;
}

IgcSmartPointer<ImfNode> ImfNode::anchor() const
{
    if (isAnchor())
        return const_cast<ImfNode*>(this);
    return anchor_;
}

void ImfNode::name(char const* text)
{
    char* const copy = text != nullptr ? new char[std::strlen(text) + 1] : nullptr;
    if (copy != nullptr)
        std::strcpy(copy, text);
    delete[] name_;
    name_ = copy;
}

char const* ImfNode::name() const { return name_ != nullptr ? name_ : className(); }

IgcRectArea ImfNode::deltaArea(double scale) const
{
    IgcRectArea a = deltaArea_();
    if (scale != 1.0)
        a *= scale;
    return a;
}

bool ImfNode::test_speculativeList(ImfTileAddrSpatialList& list)
{
    ImfImageState const* const s = stateRef_();
    if (s == nullptr)
        return false;

    // The changed area, clipped to the image when it reaches outside.
    IgcRectArea area = deltaArea_();
    IgcRect const image(IgcXY(0, 0), s->props().dim());
    if (!area.isEmpty() && !image.isEmpty() && !image.includes(area.rect()))
        area &= image;

    // The pixel budget: the wanter memory limit over the pixel's bytes (a
    // pixel type without bytes counts one, so the budget stays finite).
    int const bytes = std::max(1, s->renderPixelType().bytes());
    int64_t const budget = IgcWork_Config().wanterMemLimit / bytes;
    int64_t const tileSize = ImfCore::TileSize_.load(std::memory_order_relaxed);
    int64_t const largest = (2 * tileSize) * (2 * tileSize);

    // The qualifying levels, t the finest, o the coarsest... of those whose
    // tiles are small enough.
    double const lo = std::ldexp(1.0, 1 - ImfCore::TileLevels_.load(std::memory_order_relaxed));
    double t = 1.0;
    double o = lo;
    for (double u = 1.0; u >= lo; u *= 0.5) {
        IgcXY const d = s->tileDim(u);
        if (static_cast<int64_t>(d.x) * d.y <= largest) {
            t = std::min(t, u);
            o = std::max(o, u);
        } else if (s->scaleHandling(u) != ImfImageState::TileRun) {
            break;
        }
    }
    if (t >= o)
        return false;

    SpecFill_ fill(list, budget);
    // The recently used tiles first, most recent first.
    if (masterHotlist_ != nullptr)
        for (ImfTAS_Hotlist const* h = masterHotlist_->first(); h != nullptr && !fill.full(); h = h->next()) {
            double const scale = h->scale();
            if (scale < t || scale > o)
                continue;
            IgcXY const d = s->tileDim(scale);
            if (d.x <= 0 || d.y <= 0)
                continue;
            IgcXY const hd = h->dim();
            int64_t const x0 = static_cast<int64_t>(h->xy().x) * hd.x;
            int64_t const y0 = static_cast<int64_t>(h->xy().y) * hd.y;
            IgcRect const cells(IgcXY(FloorDiv_(x0, d.x), FloorDiv_(y0, d.y)),
                                IgcXY(CeilDiv_(x0 + hd.x, d.x), CeilDiv_(y0 + hd.y, d.y)));
            fill.cells(cells, scale, d);
        }
    // Then the changed area level by level, coarse to fine.
    for (double level = t; level <= o && fill.belowBudget(); level *= 2.0) {
        IgcXY const d = s->tileDim(level);
        if (d.x <= 0 || d.y <= 0)
            continue;
        IgcRectArea cells = area;
        if (level != 1.0)
            cells *= level;
        cells.scaleInv(d);
        for (IgcRect const& r : cells)
            if (!fill.cells(r, level, d))
                break;
    }
    return true;
}

void ImfNode::initSpeculativeWork()
{
    ImfTileAddrSpatialList list;
    if (test_speculativeList(list) && !list.isEmpty())
        ImfNode_SpeculativeWork::Start(this, list);
}

void ImfNode::X_initSpeculativeWork(ImfTileAddrSpatialList& list)
{
    ImfImageState* const s = stateRef_();
    if (s == nullptr || s->isDead())
        return;
    ImfTileAddr a(s);
    a.pixelType(s->renderPixelType());
    IgcWorkSupplierList suppliers;
    while (ImfTileAddrSpatialList::Node* const n = list.first()) {
        a.spatial(n->value);
        list.removeNode(n);
        if (!a.isOutside()) {
            IgcSmartPointer<ImfTile> const tile = a.findCreate();
            if (tile)
                suppliers.add(tile.get());
        }
        if (s->isDead())
            return;  // the supplier list goes with its entries
    }
    if (suppliers.isEmpty())
        return;
    wanter_ = IgcWork_Wanter::Create(suppliers, speculativePri());
}

IgcSmartPointer<IgcWork_Wanter> ImfNode::test_wanter() const { return wanter_; }

void ImfNode::storeSelf(std::ostream& os, IgcStoreRefList& refs)
{
    IgcClassicLocaleGuard const classic(os);
    // Down to the first node already written (or the anchor), then written
    // upwards: a loop, where a recursion would overflow on a long history.
    std::vector<ImfNode*> chain;
    for (ImfNode* n = this; n != nullptr && !refs.contains(n->uniqueStorageId_()); n = n->predNode_.get())
        chain.push_back(n);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        ImfNode* const n = *it;
        ImfNode* const pred = n->predNode_.get();
        n->storeSelf_(os, refs);
        os << "Predecessor " << (pred != nullptr ? pred->uniqueStorageId_() : 0u) << '\n';
        os << "!END_OF_OBJECT\n";
    }
    // Noted newest first: ids grow along a history, so each goes in at the
    // head of the ascending list instead of being carried past all the
    // others (none of them was in the list: the walk stopped at the first).
    for (ImfNode* const n : chain)
        refs.insertSorted(n->uniqueStorageId_());
}

IgcSmartPointer<ImfNode> ImfNode::LoadSelf(std::istream& is, IgcLoadRefList&)
{
    std::string line;
    std::getline(is, line);
    std::getline(is, line);
    return nullptr;
}

bool ImfNode::loadSelfFinalize(std::istream& is, IgcLoadRefList& refs)
{
    std::string const label = Word_(is);
    std::string const number = Word_(is);
    std::string const end = Word_(is);
    uint32_t id = 0;
    if (label != "Predecessor" || !ParseId_(number, id) || end != "!END_OF_OBJECT")
        return false;
    if (id == 0)
        return true;
    if (!refs.isInList(id))
        return false;
    auto* const pred = static_cast<ImfNode*>(refs.ptrFromId(id));
    if (pred == nullptr)
        return false;
    attach(pred);
    return true;
}

std::ostream& operator<<(std::ostream& os, ImfNode const& node)
{
    return os << "ImfNode: type " << node.className() << '\n' << " isAnchor: " << (node.isAnchor() ? 1 : 0) << '\n';
}

std::ostream& operator<<(std::ostream& os, IgcSmartPointerConst<ImfNode> const& node)
{
    os << "ImfNode::Ptr: ";
    if (node)
        return os << *node;
    return os << "<NULL>\n";
}

// ---- ImfNode_SpeculativeWork ----------------------------------------------------

void ImfNode_SpeculativeWork::Start(ImfNode* node, ImfTileAddrSpatialList& list)
{
    auto* const w = new ImfNode_SpeculativeWork(node, list);
    w->priRankSpec();
}

ImfNode_SpeculativeWork::ImfNode_SpeculativeWork(ImfNode* node, ImfTileAddrSpatialList& list) : node_(node)
{
    if (node_ != nullptr && node_->object() != nullptr)
        node_->object()->addSoftRef();
    while (ImfTileAddrSpatialList::Node* const n = list.first()) {
        list_.addTail(n->value);
        list.removeNode(n);
    }
    self_ = this;
}

ImfNode_SpeculativeWork::~ImfNode_SpeculativeWork() { letGo_(); }

void ImfNode_SpeculativeWork::run_()
{
    // The node and the work's own reference go also when the run fails, or
    // a failed item would keep itself and its node's memory for good.
    struct LetGo {
        ImfNode_SpeculativeWork* w;
        ~LetGo()
        {
            w->letGo_();
            w->self_ = nullptr;  // last: may end this object's work
        }
    } const letGo{this};
    if (node_ != nullptr)
        node_->X_initSpeculativeWork(list_);
}

void ImfNode_SpeculativeWork::letGo_()
{
    ImfNode* const n = std::exchange(node_, nullptr);
    if (n != nullptr && n->object() != nullptr)
        n->object()->delSoftRef();
}

void ImfNode_SpeculativeWork::catchException(IgcSmartPointer<IgcException> e)
{
    IgcException::Post(e.get());
}
