#pragma once
// Helpers shared by the dialog tests.

#include <QApplication>

namespace qarnedit::dlg::test {

// The application object of a widget test; it lives as long as the test's holder.
struct QtAppHolder {
    int argc = 1;
    char name[8] = "dialogs";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
};

}  // namespace qarnedit::dlg::test
