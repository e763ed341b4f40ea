#pragma once
// Small helpers the map exchange's windows share while building their controls.

#include <QString>
#include <string>

namespace questral::exchangeui {

inline QString q(const std::string& s) { return QString::fromStdString(s); }

// Gives a control its form name (which styles address) and, when given, its tool tip.
template <typename W>
W* named(W* w, const char* name, const char* tip = nullptr) {
    w->setObjectName(name);
    if (tip) w->setToolTip(tip);
    return w;
}

}  // namespace questral::exchangeui
