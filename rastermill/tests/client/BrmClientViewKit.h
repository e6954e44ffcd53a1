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
#include <functional>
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

    // ---- reuse of the step undone last, over a table of edit calls: each
    // entry has `label`, `node` (the name of the op it applies), `whole`
    // (the edit frame reuses an undone equal node; the bare frame never
    // does), `a` and `b` (the call with two sets of arguments; `b` may be
    // empty).

    // The call, an Invert after it, both undone: the node the call made.
    static IgcSmartPointer<ImfNode> undoneWithAnInvertAfterIt_(long v, std::function<void(long)> const& call)
    {
        call(v);
        IgcSmartPointer<ImfNode> const made = Doc(v)->image()->node();
        InvertStep(*Doc(v)->image());
        Undo(v, 2);
        return made;
    }

    template <class E>
    void expectTheSameCallAfterAnUndoRedoesTheNode(std::string const& file, std::vector<E> const& entries)
    {
        for (E const& e : entries) {
            SCOPED_TRACE(e.label);
            long& v = open(file);
            IgcSmartPointer<ImfNode> const first = undoneWithAnInvertAfterIt_(v, e.a);
            ASSERT_EQ(Doc(v)->image()->reapplyLen(), 2);
            e.a(v);
            EXPECT_EQ(UndoLength(v), 1);
            // Reused, the other redo step stays; a new node empties the list.
            EXPECT_EQ(Doc(v)->image()->node().get() == first.get(), e.whole);
            EXPECT_EQ(Doc(v)->image()->reapplyLen(), e.whole ? 1 : 0);
            EXPECT_STREQ(Doc(v)->image()->node()->name(), e.node);
            DeleteView(v);
        }
    }

    template <class E>
    void expectOtherArgumentsAfterAnUndoApplyANewNode(std::string const& file, std::vector<E> const& entries)
    {
        for (E const& e : entries) {
            if (!e.b)
                continue;
            SCOPED_TRACE(e.label);
            long& v = open(file);
            IgcSmartPointer<ImfNode> const first = undoneWithAnInvertAfterIt_(v, e.a);
            e.b(v);
            EXPECT_NE(Doc(v)->image()->node().get(), first.get());
            EXPECT_STREQ(Doc(v)->image()->node()->name(), e.node);
            EXPECT_EQ(UndoLength(v), 1);
            EXPECT_EQ(Doc(v)->image()->reapplyLen(), 0);
            Redo(v, 1);
            EXPECT_EQ(UndoLength(v), 1);
            DeleteView(v);
        }
    }

    template <class E>
    void expectTwoEqualCallsInARowGiveTwoNodes(std::string const& file, std::vector<E> const& entries)
    {
        for (E const& e : entries) {
            SCOPED_TRACE(e.label);
            long& v = open(file);
            e.a(v);
            IgcSmartPointer<ImfNode> const first = Doc(v)->image()->node();
            e.a(v);
            EXPECT_NE(Doc(v)->image()->node().get(), first.get());
            EXPECT_EQ(UndoLength(v), 2);
            DeleteView(v);
        }
    }

    template <class E>
    void expectOnlyTheStepUndoneLastIsTried(std::string const& file, std::vector<E> const& entries)
    {
        for (E const& e : entries) {
            SCOPED_TRACE(e.label);
            long& v = open(file);
            // B, then A; A undone, then B: B was undone last.
            InvertStep(*Doc(v)->image());
            e.a(v);
            IgcSmartPointer<ImfNode> const a = Doc(v)->image()->node();
            Undo(v, 1);
            Undo(v, 1);
            e.a(v);
            EXPECT_NE(Doc(v)->image()->node().get(), a.get());
            EXPECT_EQ(UndoLength(v), 1);
            EXPECT_EQ(Doc(v)->image()->reapplyLen(), 0);
            DeleteView(v);
        }
    }

    // A first call, undone, then a second: whether its node is reused.
    struct ReusePair {
        char const* label;
        std::function<void(long)> first, second;
        bool reused;
    };
    void expectReuseOfPairs(std::string const& file, std::vector<ReusePair> const& pairs)
    {
        for (ReusePair const& c : pairs) {
            SCOPED_TRACE(c.label);
            long& v = open(file);
            c.first(v);
            IgcSmartPointer<ImfNode> const first = Doc(v)->image()->node();
            Undo(v, 1);
            c.second(v);
            EXPECT_EQ(Doc(v)->image()->node().get() == first.get(), c.reused);
            EXPECT_EQ(UndoLength(v), 1);
            EXPECT_EQ(Doc(v)->image()->reapplyLen(), 0);
            DeleteView(v);
        }
    }

    // A deque: the handles the tests hold by reference never move.
    std::deque<long> views_;
};
