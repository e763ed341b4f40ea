#pragma once
// Small helpers the map exchange's windows share while building their controls.

#include <QString>
#include <string>

#include "questral/windows/Named.h"

namespace questral::exchangeui {

inline QString q(const std::string& s) { return QString::fromStdString(s); }

using questral::named;

}  // namespace questral::exchangeui
