#pragma once
// The two small windows beside the map: the selected item's details and the view centre. A
// click in either asks the main window for the matching dialog.

#include <QWidget>

namespace qarnedit {

class MainWindow;

// The editor's light grey surface with black text; under a dark desktop scheme the scheme's own
// window colours instead, so that its light text stays readable.
void PanelColours(QWidget& w);

class ItemInfoWindow final : public QWidget {
    Q_OBJECT
public:
    ItemInfoWindow(MainWindow& main, QWidget* parent);
    // The lines as the last paint drew them.
    const QStringList& shownLines() const { return shown_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    MainWindow& main_;
    QStringList shown_;
};

class CenterInfoWindow final : public QWidget {
    Q_OBJECT
public:
    CenterInfoWindow(MainWindow& main, QWidget* parent);
    QString text() const;
    // The font the text is drawn in: the window's own, smaller when a long position would
    // otherwise be cut off at the box's edge.
    QFont shownFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    MainWindow& main_;
};

}  // namespace qarnedit
