/*
 * Appends each line with CR LF; show calls opener when it is set.
 */
#include "qarnedit/commands/EditorLog.h"

namespace qarnedit {

void EditorLog::addLine(std::string_view line) {
    text_.append(line);
    text_.append("\r\n");
}

void EditorLog::show() {
    if (opener) opener();
}

}  // namespace qarnedit
