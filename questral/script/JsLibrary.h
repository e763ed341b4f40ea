#pragma once
// JScript through QJSEngine, as a library of its own that the launcher loads when a style first
// runs JScript: Qt Qml would otherwise be loaded, and slow down, every start. The library takes
// the few members of the script host it calls (JsLibraryExports.list) from the program. A program
// that links the script host carries the same engine itself, and runs it in place.

#include "questral/script/ScriptHost.h"

namespace questral::script {

using MakeJsLibraryEngine = ScriptEngine* (*)(TimeBudget& budget, MemoryBudget& memory);
inline constexpr const char* kMakeJsEngine = "qarn_make_js_engine";
inline constexpr const char* kJsLibrary = "libquestral-jscript.so";

}  // namespace questral::script
