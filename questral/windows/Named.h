#pragma once
// Small helpers of the window code: a control takes its form name as its objectName, which
// style scripts and tests find it by.

#include <QString>
#include <string>

namespace questral {

template <class T>
T* named(T* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

inline QString qstr(const std::string& text) { return QString::fromStdString(text); }

}  // namespace questral
