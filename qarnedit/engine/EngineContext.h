#pragma once
// Everything the editor's engine keeps between calls, in one object: the memory pools, the
// file layer and its archives, the text table in use and the line parser's buffers. A program
// has one; every test makes a fresh one.

#include <filesystem>

#include "platform/Prompts.h"
#include "qarnedit/engine/FileLayer.h"
#include "qarnedit/engine/LineParser.h"
#include "qarnedit/engine/Memory.h"
#include "qarnedit/engine/Scramble.h"
#include "qarnedit/engine/TextTable.h"

namespace qarnedit {

class EngineContext {
public:
    // Messages for the user go to `prompts`; relative file names are looked up below
    // `workFolder` (the process's working folder when empty).
    explicit EngineContext(platform::Prompts& prompts, std::filesystem::path workFolder = {});
    ~EngineContext();
    EngineContext(const EngineContext&) = delete;
    EngineContext& operator=(const EngineContext&) = delete;

    platform::Prompts& prompts;
    MemoryState memory;
    FileState file;
    TextToolState text;
    ParserState parser;
    Descramblers scramble;
};

// Readies the pools and the file layer for a game folder as the editor does at start: the
// archives qarn.pff and terrains.pff of the work folder are opened and loose files are looked
// for before their entries. False when the memory cannot be had.
bool engine_OpenGameFiles(EngineContext& ctx);

}  // namespace qarnedit
