#pragma once
// Small helpers of the window code: a control takes its form name as its objectName, which
// style scripts and tests find it by.

#include <QString>
#include <string>

namespace questral {

// The control (or timer) with its form name (its objectName) and, when given, its tooltip.
template <class W>
W* named(W* widget, const char* name, const QString& tip = {}) {
    widget->setObjectName(name);
    if constexpr (requires { widget->setToolTip(tip); })
        if (!tip.isEmpty()) widget->setToolTip(tip);
    return widget;
}

inline QString qstr(const std::string& text) { return QString::fromStdString(text); }

}  // namespace questral
