#pragma once
// Counted libjpeg source and destination managers. The object starts with
// libjpeg's record, so that the decompress object's `src` (the compress
// object's `dest`) leads back to it; static trampolines turn libjpeg's calls
// into virtual ones. While attached, a manager holds a reference to itself,
// so libjpeg's raw pointer keeps it alive until it is detached or the
// libjpeg object is destroyed through IgcJpeg_DestroyDecompress /
// IgcJpeg_DestroyCompress.

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcBufBase.h"
#include "Igc/IgcPayloadHolder.h"
#include "Igc/IgcRefCount.h"
#include "Jpeg/IgcJpegLib.h"

class IgcJpegSrc : public jpeg_source_mgr, public IgcRefCount, public IgcAllocPool {
public:
    IgcJpegSrc() noexcept;
    // Copies the record; a copy of an attached source owns itself.
    IgcJpegSrc(IgcJpegSrc const& other) noexcept;
    IgcJpegSrc& operator=(IgcJpegSrc const&) = delete;
    ~IgcJpegSrc() override = default;

    // The source of a cloned decompressor, attached to it by construction.
    virtual jpeg_source_mgr* cloneSource(j_decompress_ptr clone) = 0;
    virtual void initSource(j_decompress_ptr cinfo) = 0;
    virtual boolean fillInputBuffer(j_decompress_ptr cinfo) = 0;
    virtual void skipInputData(j_decompress_ptr cinfo, long count) = 0;
    virtual void termSource(j_decompress_ptr cinfo) = 0;
    virtual boolean resyncToRestart(j_decompress_ptr cinfo, int desired);

    void attach(j_decompress_ptr cinfo) noexcept;
    // Restores the previous source only when this one is current; always
    // drops the self reference (which may delete this object).
    void detach(j_decompress_ptr cinfo) noexcept;

    // The engine source behind a libjpeg source record, or null when the
    // record is not one of ours.
    static IgcJpegSrc* Of(jpeg_source_mgr* src) noexcept;
    bool attached() const noexcept { return bool(self_); }
    jpeg_source_mgr* previous() const noexcept { return previous_; }

    // The trampolines stored in the record.
    static jpeg_source_mgr* Clone(j_decompress_ptr clone, IgcJpegSrc* source);
    static void Init_source(j_decompress_ptr cinfo);
    static boolean Fill_input_buffer(j_decompress_ptr cinfo);
    static void Skip_input_data(j_decompress_ptr cinfo, long count);
    static boolean Resync_to_restart(j_decompress_ptr cinfo, int desired);
    static void Term_source(j_decompress_ptr cinfo);

    // Used by the destroy call: clears the self reference of an attached
    // source (the previous one is not restored).
    void releaseSelf_() noexcept;

protected:
    jpeg_source_mgr* previous_ = nullptr;
    IgcSmartPointerConst<IgcJpegSrc> self_;
};

class IgcJpegDst : public jpeg_destination_mgr, public IgcRefCount, public IgcAllocPool {
public:
    IgcJpegDst() noexcept;
    IgcJpegDst(IgcJpegDst const&) = delete;
    IgcJpegDst& operator=(IgcJpegDst const&) = delete;
    ~IgcJpegDst() override = default;

    virtual void initDestination(j_compress_ptr cinfo) = 0;
    virtual boolean emptyOutputBuffer(j_compress_ptr cinfo) = 0;
    virtual void termDestination(j_compress_ptr cinfo) = 0;

    void attach(j_compress_ptr cinfo) noexcept;
    void detach(j_compress_ptr cinfo) noexcept;

    static IgcJpegDst* Of(jpeg_destination_mgr* dest) noexcept;
    bool attached() const noexcept { return bool(self_); }
    jpeg_destination_mgr* previous() const noexcept { return previous_; }

    static void Init_destination(j_compress_ptr cinfo);
    static boolean Empty_output_buffer(j_compress_ptr cinfo);
    static void Term_destination(j_compress_ptr cinfo);

    void releaseSelf_() noexcept;

protected:
    jpeg_destination_mgr* previous_ = nullptr;
    IgcSmartPointerConst<IgcJpegDst> self_;
};

// A whole encoded stream in an engine buffer, offered in one piece; a read
// past its end gets one "Premature end of JPEG file" warning and a fake EOI.
class IgcJpegSrcMem : public IgcJpegSrc {
public:
    explicit IgcJpegSrcMem(IgcBufBase const* buf);
    IgcJpegSrcMem(IgcJpegSrcMem const& other) noexcept;
    static IgcSmartPointer<IgcJpegSrcMem> Create(IgcBufBase const* buf);

    IgcSmartPointerConst<IgcPayloadHolder_> buf() const noexcept { return holder_; }

    jpeg_source_mgr* cloneSource(j_decompress_ptr clone) override;
    void initSource(j_decompress_ptr cinfo) override;
    boolean fillInputBuffer(j_decompress_ptr cinfo) override;
    void skipInputData(j_decompress_ptr cinfo, long count) override;
    void termSource(j_decompress_ptr cinfo) override;

private:
    IgcSmartPointerConst<IgcPayloadHolder_> holder_;
};

// A growing memory buffer: it doubles whenever libjpeg fills it; at the end
// its count is the number of bytes written.
class IgcJpegDstMem : public IgcJpegDst {
public:
    explicit IgcJpegDstMem(IgcBufSpec const& spec);

    IgcSmartPointer<IgcBufBase> const& buffer() const noexcept { return buf_; }
    // Hands the finished stream over; the destination forgets it.
    IgcSmartPointer<IgcBufBase> takeBuffer() noexcept { return std::move(buf_); }

    void initDestination(j_compress_ptr cinfo) override;
    boolean emptyOutputBuffer(j_compress_ptr cinfo) override;
    void termDestination(j_compress_ptr cinfo) override;

private:
    IgcSmartPointer<IgcBufBase> buf_;
    IgcBufSpec spec_;
};
