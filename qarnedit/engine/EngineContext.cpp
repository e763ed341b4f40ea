/*
 * Builds the engine's state object and readies it for a game folder, bringing up the pools before
 * the file layer and its archives; destruction drops any file still open.
 */
#include "qarnedit/engine/EngineContext.h"

#include "qarnedit/engine/Pff.h"

namespace qarnedit {

EngineContext::EngineContext(std::filesystem::path workFolder) {
    file.workFolder = std::move(workFolder);
    memory.main.configuredSize = kMainPoolSize;
}

EngineContext::~EngineContext() { file_Abandon(*this); }

bool engine_OpenGameFiles(EngineContext& ctx) {
    // If any pool fails, the file layer is not touched.
    if (mem_Init(ctx) != 0 || mem_InitSecondPool(ctx) != 0 || mem_InitPffPool(ctx) != 0)
        return false;
    file_Init(ctx);
    pff_OpenGameArchives(ctx, "qarn.pff", "terrains.pff");
    file_SetDiskFirst(ctx, 1);
    return true;
}

}  // namespace qarnedit
