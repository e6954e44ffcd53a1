#pragma once
// What the view and boundary tests share: image files written by Pillow from
// a short script, the host's calls on a view handle, and edits applied to an
// image directly (the edit functions of the boundary come later).

#include "BrmClientTestKit.h"

#include "../ImfCore/ImfEndToEndKit.h"

#include "IgcMath/IgcRectArea.h"
#include "ImfCore/ImfImage.h"
#include "ImfFilter1/ImfOp_Invert.h"
#include "client/BrmClient.h"
#include "client/BrmClientDoc.h"
#include "client/BrmClientView.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class BrmClientViewTest : public BrmClientTest {
protected:
    void TearDown() override
    {
        for (long& v : views_)
            if (v != 0)
                DeleteView(v);
        BrmClientTest::TearDown();
    }

    // Runs a Pillow script (the system Python's) in which P is the path of
    // `name` and Image is imported; returns the path.
    std::string py(std::string const& name, std::string const& script) const
    {
        std::string const p = path(name);
        std::string const file = path(name + ".py");
        IgcFfTestKit::WriteAll(file, "from PIL import Image\nP = '" + p + "'\n" + script + "\n");
        IgcFfTestKit::Tool("/usr/bin/python3", file);
        return p;
    }

    // A view of the file, deleted at the end of the test.
    long& open(std::string const& file, double resolution = -1.0)
    {
        views_.push_back(0);
        long& v = views_.back();
        EXPECT_EQ(CreateView(file.c_str(), resolution, v), 0) << file;
        return v;
    }
    // Keeps a handle made otherwise (a clone) for the clean-up.
    long& keep(long handle)
    {
        views_.push_back(handle);
        return views_.back();
    }

    static BrmClientView* View(long v) { return reinterpret_cast<BrmClientView*>(v); }
    static BrmClientDoc* Doc(long v) { return View(v)->GetDocument(); }

    // Inverts the whole image as one new step of its history.
    static void InvertStep(ImfImage& img)
    {
        IgcSmartPointer<ImfOp_Invert> const op = ImfOp_Invert::Create(IgcRectArea(img.rect()));
        img.apply(op.get(), nullptr);
    }

    // The host's view of GetCurrentRasterData: `bytes` bytes, with a guard
    // zone after them that must come back untouched.
    static std::vector<uint8_t> CurrentRaster(long view, size_t bytes)
    {
        size_t const guard = 64;
        std::vector<uint8_t> block(bytes + guard, 0xCD);
        GetCurrentRasterData(view, block.data());
        for (size_t i = bytes; i < block.size(); ++i)
            EXPECT_EQ(block[i], 0xCD) << "guard byte " << i - bytes << " overwritten";
        block.resize(bytes);
        return block;
    }

    // The buffer of GetImageData turned into RGB rows.
    static std::vector<uint8_t> ImageDataRgb(long& view, long* w = nullptr, long* h = nullptr)
    {
        long width = 0, height = 0, depth = 0, len = 0;
        uint8_t const* d = static_cast<uint8_t const*>(GetImageData(width, height, depth, len, view));
        if (w)
            *w = width;
        if (h)
            *h = height;
        std::vector<uint8_t> out;
        if (!d)
            return out;
        EXPECT_EQ(len, width * height * 3);
        for (long i = 0; i < width * height; ++i)
            out.insert(out.end(), {d[3 * i + 2], d[3 * i + 1], d[3 * i]});
        return out;
    }

    // The RGB samples Pillow decodes from a file.
    std::vector<uint8_t> pillowRgb(std::string const& file) const
    {
        std::string const out = file + ".rgb";
        std::string const script = path("dump.py");
        IgcFfTestKit::WriteAll(script, "import sys\nfrom PIL import Image\nopen(sys.argv[2], 'wb').write("
                                       "Image.open(sys.argv[1]).convert('RGB').tobytes())\n");
        IgcFfTestKit::Tool("/usr/bin/python3", script + " " + file + " " + out);
        std::string const s = IgcFfTestKit::ReadAll(out);
        return std::vector<uint8_t>(s.begin(), s.end());
    }

    // A deque: the handles the tests hold by reference never move.
    std::deque<long> views_;
};
