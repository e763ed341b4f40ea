#pragma once
// Everything the editor's engine keeps between calls, in one object: the memory pools, the
// file layer and its archives, the text table in use and the line parser's buffers. A program
// has one; every test makes a fresh one.

#include <filesystem>

#include "platform/Result.h"
#include "qarnedit/engine/FileLayer.h"
#include "qarnedit/engine/LineParser.h"
#include "qarnedit/engine/Memory.h"
#include "qarnedit/engine/Scramble.h"
#include "qarnedit/engine/TextTable.h"

namespace qarnedit {

// The codes of the reports the engine and the mission code leave for the caller.
enum EngineReport : int {
    kReportBadLine = 1,           // a definition or mission line its reader refused
    kReportScrambled = 2,         // a scrambled file this build cannot read
    kReportUnknownItemToken = 3,  // a line of the item definitions nobody reads
    kReportMissionFile = 4,       // a mission file that does not fit the editor's limits
    kReportExport = 5,            // something the game's mission file could not hold
};

class EngineContext {
public:
    // Relative file names are looked up below `workFolder` (the process's working folder when
    // empty).
    explicit EngineContext(std::filesystem::path workFolder = {});
    ~EngineContext();
    EngineContext(const EngineContext&) = delete;
    EngineContext& operator=(const EngineContext&) = delete;

    // What went wrong along the way, for the window or tool to show: the engine shows nothing.
    platform::Reports reports;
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
