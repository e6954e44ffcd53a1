#pragma once
// Writing EPS files and DCS sets. IgcFfEpsWriter is what the image-file
// layer creates over an open file and a bag: for an ordinary EPS file it
// drives one per-file writer; for a DCS set a master writer on the main
// file (its reduced composite, when asked for, and the preview) and one
// 8-bit grey writer per plate file (cyan, magenta, yellow and black for
// CMYK, black only for grey), fed with the inverted channels of every
// full-resolution strip. All headers and prologs are written when the
// constructor returns; the trailers when the writers are destroyed.
// The plates open with IgcIo::Replace: a file at a plate's name stays as
// it was until the finished set is committed (commit).
//
// The constructor refuses, with IgcFfEpsEx_Unsupported and without leaving
// any file of the set behind, what would give an unreadable file: a DCS set
// of an image that is neither grey nor CMYK, an encoding outside 1 to 6 and
// a zero resolution.

#include "Igc/IgcBag.h"
#include "IgcFf/IgcFfEps.h"
#include "IgcIo/IgcFilePath.h"
#include "IgcIo/IgcFileRaw.h"
#include "IgcMath/IgcPow2.h"
#include "Irs/IrsRas.h"

#include <memory>
#include <vector>

class IgcFfEpsWriter_;

class IgcFfEpsWriter : public IgcFfEps {
public:
    static constexpr int PlateCount = 4;  // cyan, magenta, yellow, black

    IgcFfEpsWriter(IgcSmartPointer<IgcFileRaw> const& file, IgcSmartPointer<IgcBag> const& props);
    IgcFfEpsWriter(IgcFfEpsWriter const&) = delete;
    IgcFfEpsWriter& operator=(IgcFfEpsWriter const&) = delete;
    // The master, then the plates in order: each writes its trailer when it
    // still lacks one and its file still takes writes.
    ~IgcFfEpsWriter() override;

    // A strip of full-width rows, top to bottom; its scale says what it is:
    // 1.0 the image, 2^n (n < 0) a DCS composite, the preview scale the
    // whole preview in one strip (after every other strip).
    void writeStrip(IrsRas const& strip);
    // Whether strips at that scale are wanted.
    bool hasScale(double scale) const noexcept;
    bool hasScale(IgcPow2 level) const noexcept;
    // Rows per strip (all but the last), of the master and every plate.
    int stripSize() const noexcept;
    void stripSize(int rows) noexcept;

    // The main file to `path`, each plate to its name derived from it.
    void rename(IgcFilePath const& path);
    // A file waiting to replace the one at its name is given up instead.
    void deleteFile();
    void close();
    // The trailers still missing, master first, raising what fails: a lost
    // trailer must fail the save, where the destructor's best effort is for
    // abandoned writers only.
    void finish();
    // A finished set whose files replace those at their names (opened with
    // IgcIo::Replace): every file synced, then the plates and last the main
    // file committed. IgcIoEx_WriteFailure, or IgcIoEx_RenameFailure from a
    // commit. Nothing when no file waits for its commit. A folder's sync
    // that fails after a file's rename does not stop the renames after it:
    // the first such failure is raised once the main file is in place.
    void commit();
    // Whether the commit had files to put in the place of others.
    bool replaces() const noexcept { return replaces_; }
    // Whether the commit renamed the main file: every file of the set is
    // at its name.
    bool committed() const noexcept { return committed_; }
    // The set given up before its commit: the new files beside old ones
    // go and the old ones stay, and the plates made where nothing was are
    // removed, the main file too when `mainMadeHere`. Once the commit
    // renamed a file, only those still waiting go.
    void discard(bool mainMadeHere = false) noexcept;
    // The names of the set a writer over `main` with these properties
    // writes: the main file, then its plates.
    static std::vector<IgcFilePath> SetPaths(IgcBag const* props, IgcFilePath const& main);
    // The plates made where nothing was.
    std::vector<IgcFilePath> madePaths() const;
    // The paths of the main file and of every plate this writer made; a
    // plate still waiting to replace the file at its name is not yet ours.
    std::vector<IgcFilePath> paths() const;

    double xLowerLeft() const noexcept;
    double yLowerLeft() const noexcept;
    bool isDcs() const noexcept { return isDcs_; }
    bool hasTiffPreview() const noexcept { return hasTiffPreview_; }
    double tiffScale() const noexcept { return tiffScale_; }
    // The bag the master was made with: the reduced composite's derived
    // bag, else the caller's.
    IgcSmartPointer<IgcBag> masterProps() const { return masterProps_; }

    // The per-file writers (null when absent), for the image file's checks.
    IgcFfEpsWriter_ const* master() const noexcept { return master_.get(); }
    IgcFfEpsWriter_ const* plate(int i) const noexcept { return plates_[i].get(); }

private:
    struct Delete_ {
        void operator()(IgcFfEpsWriter_* w) const noexcept;
    };
    using Owned_ = std::unique_ptr<IgcFfEpsWriter_, Delete_>;

    // Hex data is announced for strips of stripSize() rows, each its own run
    // of lines: strips of other heights are regrouped into such strips
    // (views where they line up, else rows gathered in pending_) before they
    // are routed, as image data only: a strip that is also the preview (the
    // whole image at that scale) becomes the preview once, after its data.
    // Slot 0 holds full resolution, slot 1 the composite.
    void regroup_(IrsRas const& strip, int slot, int imageRows);
    enum class Use_ { DataAndPreview, Data, Preview };
    void route_(IrsRas const& strip, Use_ use = Use_::DataAndPreview);

    bool isDcs_ = false;
    IgcPow2 downSampleLevel_;
    bool hasTiffPreview_ = false;
    double tiffScale_ = 2.0;
    IgcSmartPointer<IgcBag> masterProps_;
    Owned_ master_;
    Owned_ plates_[PlateCount];
    // Whether the plate's name held nothing before this writer.
    bool made_[PlateCount] = {};
    // Set when the commit's first rename is made.
    bool renaming_ = false;
    bool replaces_ = false;
    bool committed_ = false;
    bool hex_ = false;
    IrsRas pending_[2];
};
