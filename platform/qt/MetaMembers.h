#pragma once
// Members of a Qt class by the name a script or an add-in gives, without regard to case. Only
// members from index `first` on are seen: the base classes before it stay out of reach.

#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QString>

namespace platform {

// The property of that name; -1 when there is none.
inline int findPropertyNoCase(const QMetaObject* mo, int first, const QString& name) {
    for (int i = first; i < mo->propertyCount(); ++i)
        if (name.compare(QLatin1String(mo->property(i).name()), Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// The public method (not a signal) of that name taking `count` arguments; -1 when there is
// none, -2 when the name exists with another number of arguments.
inline int findMethodNoCase(const QMetaObject* mo, int first, const QString& name,
                            qsizetype count) {
    int result = -1;
    for (int i = first; i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        if (m.access() != QMetaMethod::Public || m.methodType() == QMetaMethod::Signal) continue;
        if (name.compare(QLatin1String(m.name()), Qt::CaseInsensitive) != 0) continue;
        if (m.parameterCount() == count) return i;
        result = -2;
    }
    return result;
}

}  // namespace platform
