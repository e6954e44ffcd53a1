/*
 * Calls on the proxy end in its private overrides, which mostly call the matching public method of
 * inner and return its result. Capability queries pass through ask_, where the answer table can
 * replace the inner result. Direct access passes through open_, which starts a second access on
 * the inner store and files it under the caller's record; close_ finds it there, so an access must
 * be ended with the record that began it. The public flags and counters are shared by test and
 * overrides, and a change takes effect at the next call. The allocator at the end can serve as
 * allocatorOverride.
 */
#pragma once
// A store kind for the mutation tests: it shows an inner store (a standard
// one, usually) and forwards every operation to it, except the capability
// queries, which the test may answer, and counts. It reaches every fallback
// of the handle's mutations on real pixels. It can also pretend to hold
// encoded pixels or unused alpha, refuse direct access, and hand out an
// allocator that has no memory.

#include "Igc/IgcBufBase.h"
#include "Igc/IgcException.h"
#include "Irs/IrsBuf.h"

#include <map>
#include <memory>

namespace IrsRasMutateTest {

class ProxyStore : public IrsBuf {
public:
    // AskInner must stay first: a zeroed answer table then means that the inner store decides.
    enum Answer { AskInner, Yes, No };
    // These values index both answer and asked. QCount gives the arrays their size, so new queries
    // go before it.
    enum Query {
        QRasterize,
        QRasterizePlusAlpha,
        QIncs,
        QPremul,
        QAlphaEnabled,
        QColorSpace,
        QInvertMatte,
        QPun,
        QSymmetry,
        QDecode,
        QCount
    };

    // The store shares ownership of the inner one. The pointer must not be null, as the overrides
    // use it without a check.
    explicit ProxyStore(IgcSmartPointer<IrsBuf> in) : inner(std::move(in)) {}

    // Every query answered no (the inner store is then never changed).
    ProxyStore& refuseAll()
    {
        // Only the answers change; counts already in asked stay. A single query can be set back
        // afterwards through answer.
        for (Answer& a : answer)
            a = No;
        return *this;
    }

    // Public, so that a test can look at the real store behind the proxy, or compare its state
    // before and after a mutation.
    IgcSmartPointer<IrsBuf> inner;
    Answer answer[QCount] = {};
    // Mutable because the capability queries that count here are const.
    mutable int asked[QCount] = {};
    // Reports Encoded until mutateDecode_ runs.
    bool encoded = false;
    // Goes up on each run of mutateDecode_, even if encoded was already false.
    int decodes = 0;
    // Alpha reported as not in use while the inner store keeps using it.
    bool alphaOff = false;
    // Direct access to the pixels refused (a copy from this store fails).
    bool refuseAccess = false;
    // Handed out by allocator_ instead of the inner store's when set.
    IgcSmartPointer<IgcAllocator> allocatorOverride;

private:
    // One direct access passed on: a record of our own on the inner store.
    class Record : public IrsAccessBase_ {
    public:
        Record(bool write, bool solid, bool alpha) noexcept : IrsAccessBase_(write, solid, alpha) {}
        // acc and ucc are inherited from the access base, so a class derived from it is needed to
        // run them on a store of our choosing.
        void open(IrsBuf const* b, IgcRect const& r, IgcXY p, void* out, IgcXY& incs) { acc(b, r, p, out, incs); }
        void close() { ucc(); }
    };

    // The caller works out innerAnswer first, so the inner store is queried even when the test has
    // fixed the answer. With answer Yes and an inner false, the count rises by one and the result
    // is true.
    bool ask_(Query q, bool innerAnswer) const
    {
        ++asked[q];
        return answer[q] == AskInner ? innerAnswer : answer[q] == Yes;
    }
    void open_(IrsAccessBase_* rec, IgcRect const& r, IgcXY p, void* out, IgcXY& incs, bool alpha) const
    {
        // Refusing comes before anything is opened or filed, so a failed access leaves nothing for
        // close_ to undo.
        if (refuseAccess)
            Irs::ThrowUnsupported("no access", IGC_WHERE);
        // The write and solid flags are copied from the caller's record, but alpha comes from the
        // override that was called. The inner store then sees the same kind of access.
        auto own = std::make_unique<Record>(rec->isWrite(), rec->isSolid(), alpha);
        own->open(inner.get(), r, p, out, incs);
        // Filed only once the inner access is open. If open throws, the unique_ptr frees the
        // record and the map is unchanged.
        open_records[rec] = std::move(own);
    }
    void close_(IrsAccessBase_* rec) const
    {
        auto it = open_records.find(rec);
        // A record that was never opened here, for instance because access was refused, is
        // ignored.
        if (it == open_records.end())
            return;
        // Taken out of the map before closing, so no entry for a finished access remains, and the
        // record lives until close returns.
        std::unique_ptr<Record> own = std::move(it->second);
        open_records.erase(it);
        own->close();
    }

    // The key is the address of the caller's record, which therefore has to stay in place while
    // its access is open. Mutable because access and unaccess are const.
    mutable std::map<IrsAccessBase_ const*, std::unique_ptr<Record>> open_records;

    bool canMutateRasterize_() const override { return ask_(QRasterize, inner->canMutateRasterize()); }
    bool canMutateRasterizePlusAlpha_() const override
    {
        return ask_(QRasterizePlusAlpha, inner->canMutateRasterizePlusAlpha());
    }
    bool canMutateIncs_() const override { return ask_(QIncs, inner->canMutateIncs()); }
    bool canMutatePremul_() const override { return ask_(QPremul, inner->canMutatePremul()); }
    bool canMutateAlphaEnabled_() const override { return ask_(QAlphaEnabled, inner->canMutateAlphaEnabled()); }
    bool canMutateColorSpace_() const override { return ask_(QColorSpace, inner->canMutateColorSpace()); }
    bool canMutateInvertMatte_() const override { return ask_(QInvertMatte, inner->canMutateInvertMatte()); }
    bool canMutatePun_() const override { return ask_(QPun, inner->canMutatePun()); }
    bool canMutateSymmetry_() const override { return ask_(QSymmetry, inner->canMutateSymmetry()); }
    bool canMutateDecode_() const override { return ask_(QDecode, inner->canMutateDecode()); }
    // The mutations do not look at the answer table. A query forced to Yes therefore still sends
    // the mutation on to an inner store that might have said no.
    void mutateRasterize_() override { inner->mutateRasterize(); }
    void mutateRasterizePlusAlpha_() override { inner->mutateRasterizePlusAlpha(); }
    void mutateIncs_(IgcXY incs) override { inner->mutateIncs(incs); }
    void mutateIncs_(IgcXY incs, IgcXY alphaIncs) override { inner->mutateIncs(incs, alphaIncs); }
    void mutatePremul_(bool premul) override { inner->mutatePremul(premul); }
    void mutateAlphaEnabled_(bool enabled) override { inner->mutateAlphaEnabled(enabled); }
    void mutateColorSpace_(IgcSmartPointer<VccColorSpace> cs) override { inner->mutateColorSpace(cs); }
    void mutateInvertMatte_() override { inner->mutateInvertMatte(); }
    void mutatePun_(IrsPixelType const& pt) override { inner->mutatePun(pt); }
    void mutateSymmetry_(IgcSymmetry const& s) override { inner->mutateSymmetry(s); }
    // Decoding is only simulated: the inner store is not told, since its pixels were readable all
    // along. Clearing the flag lets valueCase_ report the inner value case again.
    void mutateDecode_() override
    {
        ++decodes;
        encoded = false;
    }
    ValueCase valueCase_() const override { return encoded ? Encoded : inner->valueCase(); }
    bool hasContents_() const override { return inner->hasContents(); }
    void setHasContents_() override { inner->setHasContents(); }
    bool alphaHasContents_() const override { return inner->alphaHasContents(); }
    void setAlphaHasContents_() override { inner->setAlphaHasContents(); }
    void access_(IrsAccessBase_* rec, IgcRect const& r, IgcXY p, void* out, IgcXY& incs) const override
    {
        open_(rec, r, p, out, incs, false);
    }
    void accessAlpha_(IrsAccessBase_* rec, IgcRect const& r, IgcXY p, void* out, IgcXY& incs) const override
    {
        open_(rec, r, p, out, incs, true);
    }
    // Colour and alpha accesses share one map, so both ends look up the record in the same way.
    void unaccess_(IrsAccessBase_* rec) const override { close_(rec); }
    void unaccessAlpha_(IrsAccessBase_* rec) const override { close_(rec); }
    IrsPixelType const& pixelType_() const override { return inner->pixelType(); }
    IrsPixelType const& pixelTypeX_() const override { return inner->pixelTypeX(); }
    IrsPixelType alphaPixelType_() const override { return inner->alphaPixelType(); }
    IrsPixelType alphaPixelTypeX_() const override { return inner->alphaPixelTypeX(); }
    IgcXY dim_() const override { return inner->dim(); }
    bool hasAlpha_() const override { return inner->hasAlpha(); }
    bool hasAlphaX_() const override { return inner->hasAlphaX(); }
    ValueCase alphaValueCase_() const override { return inner->alphaValueCase(); }
    void alphaFill_(IgcRect const& r, IrsBufSolid1 const& v) override { inner->alphaFill(r, v); }
    void alphaFill_(IgcRect const& r, IrsBufSolid const& v) override { inner->alphaFill(r, v); }
    bool canClone_() const override { return inner->canClone(); }
    // Only this report changes. hasAlpha_ and the alpha reads and writes still go to the inner
    // store.
    bool alphaEnabled_() const override { return !alphaOff && inner->alphaEnabled(); }
    void alphaSetOne_() override { inner->alphaSetOne(); }
    void alphaSetZero_() override { inner->alphaSetZero(); }
    IgcSmartPointer<IrsBuf> alphaBuf_() override { return inner->alphaBuf(); }
    void setAlphaBuf_(IrsBuf* b) override { inner->setAlphaBuf(b); }
    IgcXY incs_() const override { return inner->incs(); }
    IgcXY alphaIncs_() const override { return inner->alphaIncs(); }
    // The clone comes from the inner store and is not wrapped in a proxy, so queries on it are not
    // counted here.
    IgcSmartPointer<IrsBuf> clone_(IrsSpec const& spec) const override { return inner->clone(spec); }
    IgcSmartPointer<VccColorSpace> colorSpace_() const override { return inner->colorSpace(); }
    int bufSize_() const override { return inner->bufSize(); }
    int byteCost_() const override { return inner->byteCost(); }
    int maxByteCost_() const override { return inner->maxByteCost(); }
    void fill_(IgcRect const& r, IrsBufSolid const& v) override { inner->fill(r, v); }
    IgcSmartPointer<IrsBuf> cmap_() const override { return inner->cmap(); }
    void cmap_(IrsBuf* map) override { inner->cmap(map); }
    IgcSmartPointer<IgcBufBase> igcBuf_() const override { return inner->igcBuf(); }
    IgcSmartPointer<IgcAllocator> const& allocator_() const override
    {
        // Returned by reference, so with the override set the caller sees the member itself and
        // not a copy.
        return allocatorOverride ? allocatorOverride : inner->allocator();
    }
    // Sets the inner store's allocator and leaves allocatorOverride alone, so while that is set
    // the getter keeps returning the override.
    void allocator_(IgcSmartPointer<IgcAllocator> a) override { inner->allocator(a); }
    void freeze_() override { inner->freeze(); }
    void test_checkInvariants_() const override { inner->test_checkInvariants(); }
    void test_asciiDump_(std::ostream& os, char const* title) const override { inner->test_asciiDump(os, title); }
    std::ostream& implement_ostream_(std::ostream& os) const override { return os << inner; }
    void set_(IgcUnitSquare p, IrsBufSolid const& v) override { inner->set(p, v); }
    void set_(IgcUnitSquare p, IrsBufSolid1 const& v, int comp) override { inner->set(p, v, comp); }
    void get_(IgcUnitSquare p, IrsBufSolid& v) const override { inner->get(p, v); }
    void get_(IgcUnitSquare p, IrsBufSolid1& v, int comp) const override { inner->get(p, v, comp); }
    void getX_(IgcUnitSquare p, IrsBufSolid& v) const override { inner->getX(p, v); }
    void getX_(IgcUnitSquare p, IrsBufSolid1& v, int comp) const override { inner->getX(p, v, comp); }
    void alphaSet_(IgcUnitSquare p, IrsBufSolid1 const& v) override { inner->alphaSet(p, v); }
    void alphaGet_(IgcUnitSquare p, IrsBufSolid1& v) const override { inner->alphaGet(p, v); }
    void alphaGetX_(IgcUnitSquare p, IrsBufSolid1& v) const override { inner->alphaGetX(p, v); }
    // The inner alphaSet is overloaded; the IrsBufSolid argument picks the form that matches this
    // override.
    void alphaSet2_(IgcUnitSquare p, IrsBufSolid const& v) override { inner->alphaSet(p, v); }
    void alphaGet2_(IgcUnitSquare p, IrsBufSolid& v) const override { inner->alphaGet(p, v); }
    void alphaGetX2_(IgcUnitSquare p, IrsBufSolid& v) const override { inner->alphaGetX(p, v); }
    IgcSmartPointer<IrsBuf> makeDecoded_(IgcSmartPointer<IgcAllocator> a) const override
    {
        // Goes straight to the inner store and touches neither encoded nor decodes, so a decoded
        // copy can be told from a decode in place.
        return inner->makeDecoded(a);
    }
};

// An allocator that never has memory.
class NoMemory : public IgcAllocator {
public:
    // Counts the requests, so a test can tell that this allocator was really tried.
    int asked = 0;
    void* alloc_(unsigned long) override
    {
        ++asked;
        return nullptr;
    }
    // Nothing to release, as alloc_ never hands out a block.
    void free_(void*, unsigned long) override {}
};

}  // namespace IrsRasMutateTest
