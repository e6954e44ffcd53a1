/*
 * Keeps the registry of open files and shares one object among the users of a file. The chain from
 * RL_head_ runs from the most recently linked file to the oldest, and RegistryLock_ guards its
 * changes. FindCreate searches it before opening anything, Forget and CloseReadOnly walk it to
 * retire files, and setWriteable and rename hold its lock around the virtual calls that do the
 * work. The registry lock is taken before a file's own lock, never after it.
 */
#include "IgcIo/IgcFileRaw.h"

#include "Igc/IgcRandom.h"
#include "IgcIo/IgcFileRaw_Path.h"
#include "IgcIo/IgcFileSpec_Path.h"
#include "IgcIo/IgcIoException.h"

#include <time.h>

#include <iostream>
#include <mutex>

// In milliseconds since the last access. The test is strictly greater, so a file idle for exactly
// 5000 stays open.
int ReadOnlyFileExpireInterval = 5000;

bool IgcFileRaw::RandomWriteFailure_ = false;
bool IgcFileRaw::MaxWriteFailure_ = false;
float IgcFileRaw::FailureWriteRate_ = 0.0f;
long long IgcFileRaw::MaxWriteBytes_ = 2147483647;
std::atomic<long long> IgcFileRaw::TotWriteBytes_{0};
int IgcFileRaw::Uniq_ = 0;
IgcFileRaw* IgcFileRaw::RL_head_ = nullptr;

namespace {
// Nestable because FindCreate holds it while the file it constructs takes it again to link itself.
// Being constinit, it is ready before any dynamic initializer runs.
constinit IgcMutexNestable_Static RegistryLock_;

// The open files hold no references, so the registry is a plain count-free
// chain; each file unlinks itself when closed or freed.
}  // namespace

IgcMutexNestable_Static& IgcFileRaw::RegistryLock() noexcept
{
    return RegistryLock_;
}

IgcFileRaw::IgcFileRaw(IgcFileSpec const* spec) : spec_(spec), specNow_(spec_.get())
{
    IgcIntMt::Locker hold(IgcIntMt_Lock_);
    uniqId_ = ++Uniq_;
}

IgcFileRaw::~IgcFileRaw()
{
    IgcLocker<IgcMutex_Static__> hold(RegistryLock_);
    RL_unlink();
}

bool IgcFileRaw::RL_linked() const noexcept
{
    // The head has no prev_, so it is recognized by RL_head_ instead; no separate flag is kept.
    return RL_head_ == this || prev_ != nullptr;
}

// Also moves a file already in the chain to the front, which is why it is unlinked first. The
// caller holds the registry lock.
void IgcFileRaw::RL_linkHead() noexcept
{
    RL_unlink();
    next_ = RL_head_;
    prev_ = nullptr;
    if (RL_head_)
        RL_head_->prev_ = this;
    RL_head_ = this;
}

void IgcFileRaw::RL_unlink() noexcept
{
    // Needed for more than speed: an unlinked file has null links, and going on would set RL_head_
    // to null and lose the whole chain.
    if (!RL_linked())
        return;
    if (prev_)
        prev_->next_ = next_;
    else
        RL_head_ = next_;
    if (next_)
        next_->prev_ = prev_;
    next_ = prev_ = nullptr;
}

IgcSmartPointer<IgcFileRaw> IgcFileRaw::RL_Find(IgcFileSpec const* spec)
{
    for (IgcFileRaw* f = RL_head_; f; f = f->next_) {
        // A file already being destroyed is no match: a new object is made.
        if (f->hardCount() < Floating)
            continue;
        if (f->spec()->sameSpec_(spec)) {
            // The count may have dropped since the test above, so the hold itself is tested before
            // the match counts.
            IgcSmartPointer<IgcFileRaw> found(f);
            if (found)
                return found;
        }
    }
    return nullptr;
}

// A match is returned whatever attr asks for, but one that is writeable is refused with an
// exception. Search and creation share one hold of the lock, so two threads cannot both open the
// same file.
IgcSmartPointer<IgcFileRaw> IgcFileRaw::FindCreate(IgcFileSpec const* spec, IgcIo::FileAttr attr)
{
    // Keeps a spec passed in fresh alive to the end, where the exception still reads its
    // identifier.
    IgcSmartPointerConst<IgcFileSpec> const keep(spec);
    IgcSmartPointer<IgcFileRaw> result;
    bool conflict = false;
    {
        IgcLocker<IgcMutex_Static__> hold(RegistryLock_);
        result = RL_Find(spec);
        if (result)
            conflict = result->isWriteable_();
        else
            result = spec->findCreate_(attr);
    }
    // The match is let go outside the registry lock: it may be its last hold.
    if (conflict) {
        result = nullptr;
        IgcThrow(new IgcIoEx_WriteAccess_UseConflict_ThisApplication(spec->identifier_(), IGC_WHERE));
    }
    return result;
}

IgcSmartPointer<IgcFileRaw> IgcFileRaw::FindCreate(IgcFilePath const& path, IgcIo::FileAttr attr)
{
    IgcSmartPointerConst<IgcFileSpec> const spec(new IgcFileSpec_Path(path));
    return FindCreate(spec.get(), attr);
}

// Reaches only files in the open chain. The matches are held in a vector, so that they outlive the
// lock and the walk is over before die() unlinks them.
void IgcFileRaw::Forget(IgcFilePath const& path)
{
    IgcSmartPointerConst<IgcFileSpec> const spec(new IgcFileSpec_Path(path));
    std::vector<IgcSmartPointer<IgcFileRaw>> found;
    {
        IgcLocker<IgcMutex_Static__> hold(RegistryLock_);
        for (IgcFileRaw* f = RL_head_; f; f = f->next_)
            if (f->hardCount() >= Floating && f->spec()->sameSpec_(spec.get()))
                if (IgcSmartPointer<IgcFileRaw> held(f); held)
                    found.push_back(std::move(held));
    }
    // Outside the registry lock: a dying file cancels its requests first.
    for (IgcSmartPointer<IgcFileRaw> const& f : found)
        f->die();
}

IgcSmartPointer<IgcFileRaw> IgcFileRaw::CreateTemp(IgcFileSpec const* spec, unsigned int size)
{
    IgcSmartPointerConst<IgcFileSpec> const keep(spec);
    IgcLocker<IgcMutex_Static__> hold(RegistryLock_);
    return spec->createTemp_(size);
}

IgcSmartPointer<IgcFileRaw> IgcFileRaw::CreateTemp(char const* prefix, unsigned int size)
{
    IgcSmartPointerConst<IgcFileSpec> const spec = IgcFileSpec_Path::CreateTemp(prefix);
    return CreateTemp(spec.get(), size);
}

// A file closed here is reopened by a later read, provided its times and identity are unchanged.
void IgcFileRaw::CloseReadOnly(bool idleOnly)
{
    // Current time to the millisecond, so short intervals are honoured.
    timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    IgcDate const now = IgcDate::FromMsec(static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
    IgcLocker<IgcMutex_Static__> hold(RegistryLock_);
    IgcFileRaw* next = nullptr;
    for (IgcFileRaw* f = RL_head_; f; f = next) {
        // Taken before the close, which unlinks f and clears its next_.
        next = f->next_;
        auto* p = dynamic_cast<IgcFileRaw_Path*>(f);
        if (!p || p->attr() != IgcIo::ReadOnly)
            continue;
        if (idleOnly && !(static_cast<int64_t>(now - p->time_().accessed_) > ReadOnlyFileExpireInterval))
            continue;
        p->close_();
    }
}

void IgcFileRaw::CloseInactiveReadOnlyFiles()
{
    CloseReadOnly(true);
}

void IgcFileRaw::CloseReadOnlyFiles()
{
    CloseReadOnly(false);
}

void IgcFileRaw::SetReadOnlyFileExpireInterval(int milliseconds) noexcept
{
    ReadOnlyFileExpireInterval = milliseconds;
}

void IgcFileRaw::DumpOpenQ()
{
    DumpOpenQ(std::cout);
}

void IgcFileRaw::DumpOpenQ(std::ostream& os)
{
    os << "IgcFileRaw Open Queue\n";
    for (IgcFileRaw* f = RL_head_; f; f = f->next_)
        os << '\t' << f->identifier() << '\n';
}

// With both switches off nothing is counted. With a limit of 100, two writes of 60 bring the total
// to 60 and then 120, so the second fails; failed writes count too, so later ones fail as well.
bool IgcFileRaw::WriteFailed_(int size)
{
    static IgcFRandom WriteRand_ = [] {
        IgcFRandom r(IgcRandomRaw::UniqueSeed());
        r.interval(0.0, 1.0);
        return r;
    }();
    if (!RandomWriteFailure_ && !MaxWriteFailure_)
        return false;
    // fetch_add returns the total before this write, so size is added again to get this write's
    // own total.
    long long const total = TotWriteBytes_.fetch_add(size) + size;
    if (MaxWriteFailure_ && total > MaxWriteBytes_)
        return true;
    if (RandomWriteFailure_) {
        // One generator for all writing threads.
        static std::mutex lock;
        std::lock_guard<std::mutex> hold(lock);
        double const r = WriteRand_.rangedValue();
        WriteRand_.advance();
        // The draw lies between 0 and 1, so a rate of 0.25 fails about one write in four.
        return r < FailureWriteRate_;
    }
    return false;
}

IgcFileTime IgcFileRaw::time()
{
    return time_();
}

void IgcFileRaw::setWriteable()
{
    if (isWriteable_())
        return;
    // The change closes and reopens the file, which alters the chain. setWriteable_ repeats the
    // test under the lock, as another thread may have got there first.
    IgcLocker<IgcMutex_Static__> hold(RegistryLock_);
    setWriteable_();
}

void IgcFileRaw::rename(IgcFileSpec const* spec)
{
    IgcSmartPointerConst<IgcFileSpec> keep(spec);
    IgcLocker<IgcMutex_Static__> hold(RegistryLock_);
    // A failed move throws here, and the file keeps its old spec.
    rename_(spec);
    RL_takeSpec(keep);
}

// For a file already moved by other means: renamed_ moves nothing here, and the object just takes
// over the new spec.
void IgcFileRaw::renamed(IgcFileSpec const* spec)
{
    IgcSmartPointerConst<IgcFileSpec> keep(spec);
    IgcLocker<IgcMutex_Static__> hold(RegistryLock_);
    renamed_(spec);
    RL_takeSpec(keep);
}

void IgcFileRaw::RL_takeSpec(IgcSmartPointerConst<IgcFileSpec> const& spec)
{
    // The old spec stays held, so a raw pointer loaded from specNow_ before the switch does not
    // dangle. The release store comes last, when spec_ already holds the new one.
    formerSpecs_.push_back(spec_);
    spec_ = spec;
    specNow_.store(spec_.get(), std::memory_order_release);
}
