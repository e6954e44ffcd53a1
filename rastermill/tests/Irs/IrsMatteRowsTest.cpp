// The dense rows of the 8- and 16-bit colour members: interleaved pixels of
// 1, 3 and 4 components, rows of every length from 0 to 33 and across the
// runs of pixels whose weights are formed together (255 to 257, 513), into a
// separate destination and in place; and rows where an operand overlaps the
// destination at an offset or is the destination itself, which must give the
// plain walk's results. Each case runs in the portable form of the rows and
// in the AVX2 one (where the processor has it), against the reference
// interpreter on an identical copy of the memory; the whole memory must
// match, so nothing outside the destination's samples is written.

#include "IrsMatteOracle.h"

#include "Irs/IrsMatteKernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace O = IrsMatteOracle;

// Which operand shares the destination's memory, and how far from it.
enum class Share { Apart, InPlace, AShifted, BShifted, BSame, M1Shifted, BaShifted };

char const* ShareName(Share s)
{
    switch (s) {
    case Share::Apart: return "apart";
    case Share::InPlace: return "in place";
    case Share::AShifted: return "a shifted";
    case Share::BShifted: return "b shifted";
    case Share::BSame: return "b is dst";
    case Share::M1Shifted: return "m1 shifted";
    case Share::BaShifted: return "ba shifted";
    }
    return "?";
}

constexpr int kRows = 2;
constexpr int kPad = 3;      // samples between rows
constexpr int kSlack = 64;   // samples around each operand's region

template <class T>
class Rows {
public:
    Rows(O::Member const& m, IrsMatteFunc kernel) : m_(m), kernel_(kernel), rng_(7) {}

    // One case; false (after reporting) when the kernel and the interpreter
    // disagree anywhere in the memory.
    bool run(int width, int nComps, Share share, int shift)
    {
        int const colourRow = width * nComps + kPad;
        int const planeRow = width + kPad;
        int const colour = kRows * colourRow + 2 * kSlack;
        int const plane = kRows * planeRow + 2 * kSlack;
        // Regions: dst, a, b (colour), m1, m2, ba (plane).
        int const at[6] = {kSlack, colour + kSlack, 2 * colour + kSlack, 3 * colour + kSlack,
                           3 * colour + plane + kSlack, 3 * colour + 2 * plane + kSlack};
        std::vector<T> mem(std::size_t(3 * colour + 3 * plane));
        for (T& v : mem)
            v = T(rng_());
        std::vector<T> copy = mem;

        auto record = [&](T* base) {
            auto colourOp = [&](int offset) {
                return IrsMatteOperand{base + offset, 0, nComps, colourRow, kPad};
            };
            auto planeOp = [&](int offset, int rowLen) {
                return IrsMatteOperand{base + offset, 0, 1, rowLen, rowLen - width};
            };
            IrsMatteS s;
            s.rect = IgcRect::FromCorners({0, 0}, {width, kRows});
            s.nComps = nComps;
            s.dst = colourOp(at[0]);
            s.a = colourOp(at[1]);
            s.b = colourOp(at[2]);
            s.m1 = planeOp(at[3], planeRow);
            s.m2 = planeOp(at[4], planeRow);
            s.ba = planeOp(at[5], planeRow);
            switch (share) {
            case Share::Apart: break;
            case Share::InPlace: s.a = s.dst; break;
            case Share::AShifted: s.a = colourOp(at[0] + shift); break;
            case Share::BShifted: s.b = colourOp(at[0] + shift); break;
            case Share::BSame: s.b = s.dst; break;
            // A plane operand walking the destination's rows.
            case Share::M1Shifted: s.m1 = planeOp(at[0] + shift, colourRow); break;
            case Share::BaShifted: s.ba = planeOp(at[0] + shift, colourRow); break;
            }
            return s;
        };
        kernel_(record(mem.data()));
        O::Run(m_, record(copy.data()));
        for (std::size_t i = 0; i < mem.size(); ++i)
            if (mem[i] != copy[i]) {
                ADD_FAILURE() << O::NameOf(m_) << " width " << width << " nComps " << nComps << " "
                              << ShareName(share) << " by " << shift << ": sample " << i << " is " << +mem[i]
                              << ", the interpreter gives " << +copy[i];
                return false;
            }
        return true;
    }

private:
    O::Member m_;
    IrsMatteFunc kernel_;
    std::mt19937 rng_;
};

template <class T>
void Sweep(O::Type type)
{
    std::vector<int> widths;
    for (int w = 0; w <= 33; ++w)
        widths.push_back(w);
    for (int w : {255, 256, 257, 513})
        widths.push_back(w);
    int members = 0;
    for (bool portable : {true, false}) {
        IrsMatteKernels_detail::ForcePortableRows(portable);
        for (int slot = 0; slot < IrsMatteTables::kColorSlots; ++slot) {
            auto const m = O::ColorSlot(slot);
            if (!m || m->t != type)
                continue;
            IrsMatteFunc const kernel = IrsMatteTables::Color(slot);
            ASSERT_NE(kernel, nullptr);
            members += portable;
            SCOPED_TRACE(portable ? "portable rows" : "rows as the processor allows");
            Rows<T> rows(*m, kernel);
            bool ok = true;
            for (int nc : {1, 3, 4})
                for (int w : widths) {
                    for (Share s : {Share::Apart, Share::InPlace, Share::BSame})
                        ok = ok && rows.run(w, nc, s, 0);
                    // Overlaps ahead of and behind the destination, by less
                    // than a pixel, by a pixel and by more.
                    if (w > 40 && w != 257)
                        continue;
                    for (int shift : {1, -1, nc, -nc, 5 * nc + 2, -(5 * nc + 2)})
                        for (Share s : {Share::AShifted, Share::BShifted, Share::M1Shifted, Share::BaShifted})
                            ok = ok && rows.run(w, nc, s, shift);
                }
        }
    }
    IrsMatteKernels_detail::ForcePortableRows(false);
    EXPECT_EQ(members, 17);
}

TEST(IrsMatteRows, Color8) { Sweep<uint8_t>(O::Type::N8); }
TEST(IrsMatteRows, Color16) { Sweep<uint16_t>(O::Type::N16); }

}  // namespace
