/*
 * Gives tests a way to hold a raised exception for inspection, and a fixture that runs each test
 * inside a fresh temporary directory.
 */
#pragma once
// A scratch directory of the test's own, entered as the working directory.

#include "Igc/IgcException.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

// What f raised, adopted; null when it raised nothing.
template <class F>
IgcSmartPointerConst<IgcException> Raised(F f)
{
    try {
        f();
    } catch (IgcException* raw) {
        return IgcAdopt(raw);
    }
    return nullptr;
}

class IgcIoScratch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array.
        char tmpl[] = "/tmp/igcio_test_XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(tmpl));
        dir_ = std::filesystem::canonical(tmpl).string();
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override
    {
        // The directory is left before it is removed; the error_code overload keeps a failed
        // removal from throwing.
        std::filesystem::current_path(old_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string write(std::string const& name, std::string const& bytes) const
    {
        std::string const full = dir_ + "/" + name;
        std::ofstream(full, std::ios::binary) << bytes;
        return full;
    }

    std::string dir_;
    std::filesystem::path old_;
};
