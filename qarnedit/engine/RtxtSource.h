#pragma once
// The readable source of the program's own text tables, compiled into RTXT at build time:
//
//   # comment
//   [Dialog Message]
//   BAD_LINE_NUMBER = Error in line %i
//   OR = " or"
//
// A text runs from behind the '=' to the end of the line, blanks around it trimmed; quotes
// around it keep blanks; \n, \r, \t, \" and \\ stand for themselves. The file is UTF-8, the
// table Windows-1252.

#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"
#include "qarnedit/engine/TextTable.h"

namespace qarnedit {

// The categories in the order the source gives them, or an error "line N: reason" when the
// source is refused.
platform::Result<std::vector<RtxtSourceCategory>> rtxt_ParseSource(std::string_view source);

}  // namespace qarnedit
