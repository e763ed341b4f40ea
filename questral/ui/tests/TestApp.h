#pragma once
// One QApplication for a test program, and the font every pixel test draws with.

#include <QApplication>
#include <QFont>

inline QApplication& testApp() {
    if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) return *running;
    static int argc = 1;
    static char name[] = "questral_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

inline QFont testFont(bool bold = false) {
    testApp();
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(12);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}
