/*
 * Gives each test its own EngineContext, built over a FakePrompts and a newly created temporary
 * folder, with a 1 MiB main pool and 64 KiB second and pff pools. SetUp sets the configured sizes
 * before the init calls run. TearDown drops the context before deleting the folder. Tests put
 * input files in place with writeFile and read pool blocks back as strings with text.
 */
#pragma once
// A fresh engine per test: small pools, a private work folder, messages recorded.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/Prompts.h"
#include "platform/fakes/FakePrompts.h"
#include "qarnedit/engine/EngineContext.h"

namespace qarnedit::testing {

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "qarnengine-XXXXXX").string();
        // mkdtemp creates the folder and writes its name over the XXXXXX in place; if it fails,
        // ASSERT ends SetUp.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        // prompts is declared before ctx, so it is built before the context and destroyed after
        // it.
        ctx = std::make_unique<EngineContext>(prompts, dir);
        ctx->memory.main.configuredSize = 1 << 20;
        ctx->memory.second.configuredSize = 1 << 16;
        ctx->memory.pff.configuredSize = 1 << 16;
        ASSERT_EQ(mem_Init(*ctx), 0);
        ASSERT_EQ(mem_InitSecondPool(*ctx), 0);
        ASSERT_EQ(mem_InitPffPool(*ctx), 0);
        file_Init(*ctx);
    }
    void TearDown() override {
        ctx.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void writeFile(const std::string& name, std::string_view bytes) {
        // Parent folders are created first, so a name such as "sub/a.txt" can be written.
        std::filesystem::create_directories((dir / name).parent_path());
        std::ofstream(dir / name, std::ios::binary)
            .write(bytes.data(), std::streamsize(bytes.size()));
    }
    static std::string text(const PoolBlock& b) {
        return std::string(reinterpret_cast<const char*>(b.data()), b.size());
    }

    platform::FakePrompts prompts;
    std::filesystem::path dir;
    std::unique_ptr<EngineContext> ctx;
};

}  // namespace qarnedit::testing
