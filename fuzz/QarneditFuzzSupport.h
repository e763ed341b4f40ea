#pragma once
// One engine for a fuzz run, with small pools and a private folder that holds the input as a
// file, so the whole road from disk through the file layer is exercised.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/Prompts.h"
#include "platform/fakes/FakePrompts.h"
#include "qarnedit/engine/EngineContext.h"

namespace qarnedit::fuzz {

struct FuzzEngine {
    FuzzEngine() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qarnfuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) __builtin_trap();
        dir = pattern;
    }
    ~FuzzEngine() {
        ctx.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // A fresh context over a file holding the input.
    EngineContext& reset(const std::string& name, const uint8_t* data, size_t size) {
        ctx.reset();
        prompts = std::make_unique<platform::FakePrompts>();
        std::ofstream(dir / name, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data), std::streamsize(size));
        ctx = std::make_unique<EngineContext>(*prompts, dir);
        ctx->memory.main.configuredSize = 1 << 20;
        ctx->memory.pff.configuredSize = 256 << 10;
        mem_Init(*ctx);
        mem_InitPffPool(*ctx);
        file_Init(*ctx);
        return *ctx;
    }

    std::filesystem::path dir;
    std::unique_ptr<platform::FakePrompts> prompts;
    std::unique_ptr<EngineContext> ctx;
};

}  // namespace qarnedit::fuzz
