#pragma once
// The quick-links panel: a title, a help icon, a close mark, a column of text links added at run
// time and a "Show at startup" box. It only reports which link was clicked; the host decides
// what a link does and unrolls the panel until it reports it is tall enough.

#include <QWidget>
#include <functional>
#include <vector>

class QCheckBox;
class QLabel;

namespace questral::ui {

class QuickLink : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int LinkCount READ LinkCount)

public:
    explicit QuickLink(QWidget* parent = nullptr);

    void AddLink(const QString& LinkName, const QString& LinkText);
    int LinkCount() const { return static_cast<int>(links_.size()); }
    QLabel* CloseLabel() const { return LblClose; }
    QCheckBox* ChStartup() const { return ChShow; }
    // The panel is tall enough for all its links and the check box.
    bool MaxHeight() const { return checkTop_ + kCheckHeight + kBottomMargin <= height() * 15; }
    // What a click on the icon opens (the help file); failures are the opener's own.
    void setHelpOpener(std::function<void()> open) { openHelp_ = std::move(open); }

    // Places of the children in twips, the units the panel was designed in.
    static constexpr int kLinkLeft = 360, kFirstLinkTop = 360, kLinkHeight = 255, kLinkGap = 10;
    static constexpr int kCheckLeft = 120, kCheckHeight = 255, kBottomMargin = 150;
    int checkTop() const { return checkTop_; }

    QLabel* Image1;
    QLabel* Label1;
    QLabel* LblClose;
    std::vector<QLabel*> LblLink;  // element 0 exists from the start ("Link 1")
    QCheckBox* ChShow;

signals:
    void LinkClick(const QString& LinkName, int Index);
    void LblCloseClick();
    void ChStartupClick();
    void Click();
    void MouseMove();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void markLink(int index);  // -1 clears every link
    void placeCheckBox();

    std::vector<QString> links_;  // LinkName per link
    int checkTop_ = kFirstLinkTop + kLinkHeight + kLinkGap;
    std::function<void()> openHelp_;
};

}  // namespace questral::ui
