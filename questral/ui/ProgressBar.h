#pragma once
// The progress bar: a coloured bar growing from the left with an optional percentage text.

#include <QFrame>
#include <QString>

#include "questral/ui/OleColor.h"

class QLabel;

namespace questral::ui {

// What one redraw shows, worked out without the widget.
struct ProgressState {
    int Max = 0;
    int Value = 0;
    bool ShowPercent = true;
    int barWidth = 0;
    bool barVisible = false;
    QString percentText;

    // Returns false when `Value` lies above `Max`: the bar and the text then stay as they were.
    bool DrawBar(int innerWidth);
};

class ProgressBar : public QFrame {
    Q_OBJECT
    Q_PROPERTY(int Value READ Value WRITE setValue)
    Q_PROPERTY(uint Progresscolor READ Progresscolor WRITE setProgresscolor)
    Q_PROPERTY(uint BackColor READ BackColor WRITE setBackColor)
    Q_PROPERTY(uint ForeColor READ ForeColor WRITE setForeColor)
    Q_PROPERTY(QFont Font READ Font WRITE setPercentFont)
    Q_PROPERTY(int Alignment READ Alignment WRITE setAlignment)
    Q_PROPERTY(int Max READ Max WRITE setMax)
    Q_PROPERTY(bool ShowPercent READ ShowPercent WRITE setShowPercent)
    Q_PROPERTY(int BroderStyle READ BroderStyle WRITE setBroderStyle)
    Q_PROPERTY(int BackStyle READ BackStyle WRITE setBackStyle)

public:
    explicit ProgressBar(QWidget* parent = nullptr);

    int Value() const { return state_.Value; }
    void setValue(int v);
    OleColor Progresscolor() const { return progressColor_; }
    void setProgresscolor(OleColor c);
    OleColor BackColor() const { return backColor_; }
    void setBackColor(OleColor c);
    OleColor ForeColor() const { return foreColor_; }
    void setForeColor(OleColor c);
    QFont Font() const;
    void setPercentFont(const QFont& f);
    int Alignment() const { return alignment_; }
    void setAlignment(int a);
    int Max() const { return state_.Max; }
    void setMax(int m);
    bool ShowPercent() const { return state_.ShowPercent; }
    void setShowPercent(bool on);
    // Work whose share cannot be told (a download whose total is not known): a block that moves
    // on a step with each call, and `text` (what has come so far) in place of the percentage,
    // until the next setValue or setMax.
    void showBusy(const QString& text);
    bool busy() const { return busy_; }
    int BroderStyle() const { return borderStyle_; }
    void setBroderStyle(int s);
    int BackStyle() const { return backStyle_; }
    void setBackStyle(int s);

    // The two parts, for hosts and tests that look at what is shown.
    QLabel* bar() const { return lbl_; }
    QLabel* percentLabel() const { return percent_; }

signals:
    // A stored setting changed (the name is the one the settings are kept under).
    void PropertyChanged(const QString& name);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void DrawBar();
    void layOut();
    void applySurface();

    ProgressState state_;
    OleColor progressColor_ = 0xFF0000;
    OleColor backColor_ = systemColor(kColorBtnFace);
    OleColor foreColor_ = 0;
    int alignment_ = 2;
    int borderStyle_ = 0;
    int backStyle_ = 1;
    bool busy_ = false;
    int busyStep_ = 0;
    QLabel* lbl_;
    QLabel* percent_;
};

}  // namespace questral::ui
