#pragma once
// What the mission operations share between calls: the engine (files, texts, reports), the item
// definitions and their models, the terrain definition loaded last, the sky list and the
// message log. A program
// has one; every test makes a fresh one.

#include <string_view>

#include "qarnedit/mission/ItemDefs.h"
#include "qarnedit/mission/Model.h"
#include "qarnedit/mission/Terrain.h"

namespace qarnedit {

class EngineContext;

// The editor's message log: lines are added, then the log is shown.
class MessageLog {
public:
    virtual ~MessageLog() = default;
    virtual void addLine(std::string_view line) = 0;
    virtual void show() {}
};

struct MissionContext {
    explicit MissionContext(EngineContext& e) : engine(e) {}
    ~MissionContext() { itemdef_Free(items); }
    MissionContext(const MissionContext&) = delete;
    MissionContext& operator=(const MissionContext&) = delete;

    EngineContext& engine;
    ItemDefTable items;
    ModelTables models;
    TerrainDef terrain;
    SkyList sky;
    MessageLog* log = nullptr;       // lines without a log are dropped
    bool falseColourRelief = false;  // "/16": R16 heights drawn in colour bands
};

}  // namespace qarnedit
