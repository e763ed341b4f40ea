// The yardsticks for the start-up benchmark, about the least a Qt Widgets program can show: a
// main window with a menu bar and a list, or with --bare an empty window and nothing else.
#include <QApplication>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--bare") == 0) {
        QWidget bare;
        bare.setWindowTitle("Bare Qt window");
        bare.resize(560, 500);
        bare.show();
        return QApplication::exec();
    }
    QMainWindow window;
    window.setWindowTitle("Minimal Qt window");
    for (const char* title : {"&File", "&Edit", "&View", "&Help"}) {
        QMenu* menu = window.menuBar()->addMenu(title);
        for (const char* item : {"Open", "Save", "Close"}) menu->addAction(item);
    }
    auto* list = new QListWidget(&window);
    for (int i = 0; i < 20; ++i) list->addItem(QString("Map %1").arg(i));
    window.setCentralWidget(list);
    window.resize(560, 500);
    window.show();
    return QApplication::exec();
}
