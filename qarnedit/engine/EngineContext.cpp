#include "qarnedit/engine/EngineContext.h"

namespace qarnedit {

EngineContext::EngineContext(platform::Prompts& p, std::filesystem::path workFolder) : prompts(p) {
    file.workFolder = std::move(workFolder);
    memory.main.configuredSize = kMainPoolSize;
}

EngineContext::~EngineContext() { file_Abandon(*this); }

}  // namespace qarnedit
