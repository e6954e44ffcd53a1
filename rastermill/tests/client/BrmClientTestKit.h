#pragma once
// What the client tests share: the engine up as the host starts it, with a
// chosen number of worker threads (every client test runs with workers and
// without), a scratch directory, and image files made by outside tools.

#include "../IgcFf/IgcFfFormatKit.h"

#include "IgcWork/IgcWaiter.h"
#include "IgcWork/IgcWork.h"
#include "IgcWork/IgcWork__.h"
#include "IgcWork/IgcWorkScheduler.h"
#include "ImfCore/ImfCore.h"
#include "ImfFile/ImfFileModule.h"
#include "ImfOp/ImfOp_Grab.h"

#include <gtest/gtest.h>

#include <string>

// The parameter is the worker count: 0 makes every waiting thread step the
// scheduler itself.
class BrmClientTest : public IgcFfScratch, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        IgcFfScratch::SetUp();
        IgcWork__::SchedulerSafe().numWorkers(GetParam());
        ImfOp::Grab();
        ImfFile_Grab();
    }
    void TearDown() override
    {
        // Without workers the releases of the last image wait in the
        // scheduler's queue until someone steps it.
        for (int i = 0; i < 100000 && IgcWork::Step() == IgcWork::GraphNotDone; ++i) {
        }
        ImfOp::Drop();
        ImfFile_Drop();
        IgcFfScratch::TearDown();
    }

    // Runs Pillow (the system Python's) on a script; `P` names the path.
    std::string pillow(std::string const& name, std::string const& script) const
    {
        std::string const p = path(name);
        IgcFfTestKit::Tool("/usr/bin/python3",
                           "-c \"from PIL import Image; P='" + p + "'; " + script + "\"");
        return p;
    }
    // A w x h TIFF of one colour at the resolution (none when dpi is empty).
    std::string tiff(std::string const& name, int w, int h, std::string const& dpi = "",
                     std::string const& mode = "RGB", std::string const& colour = "(255, 0, 0)") const
    {
        return pillow(name, "Image.new('" + mode + "', (" + std::to_string(w) + ", " + std::to_string(h) +
                                "), " + colour + ").save(P" + (dpi.empty() ? "" : ", dpi=" + dpi) + ")");
    }
};

#define BRM_CLIENT_WORKERS(Suite)                                                          \
    INSTANTIATE_TEST_SUITE_P(Workers, Suite, ::testing::Values(0, 4),                      \
                             [](::testing::TestParamInfo<int> const& i) {                  \
                                 return "Workers" + std::to_string(i.param);               \
                             })
