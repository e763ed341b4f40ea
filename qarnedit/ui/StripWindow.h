#pragma once
// The character-map strip: a window of its own beside the main window while character-map
// editing is on. It shows the current page's detail tiles; a click chooses the character that
// painting puts down, Tab shows the tiles' alpha instead of their colour.

#include <QImage>
#include <QWidget>
#include <vector>

class QScrollBar;

namespace qarnedit {

class MainWindow;

class StripWindow final : public QWidget {
    Q_OBJECT
public:
    StripWindow(MainWindow& main, QWidget* owner);
    // Takes the scroll position from the current page's strip fields (after a page switch).
    void follow();
    QScrollBar* scrollBar() const { return bar_; }
    // The picture as the last paint showed it.
    const QImage& shownImage() const { return shown_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    MainWindow& main_;
    QScrollBar* bar_;
    std::vector<uint32_t> picture_;
    QImage shown_;
};

}  // namespace qarnedit
