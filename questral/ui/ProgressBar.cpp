/*
 * Draws a progress bar as two labels over a frame. ProgressState works out the bar width,
 * visibility and percentage from Max and Value, and the widget's DrawBar applies them to the bar
 * label and the text label. layOut places both labels inside the contents rectangle and redraws;
 * it runs again on resize, font or border changes. showBusy sets busy_, which makes DrawBar do
 * nothing until setValue or setMax clears it.
 */
#include "questral/ui/ProgressBar.h"

#include <QFontInfo>
#include <QLabel>
#include <algorithm>
#include <cmath>

namespace questral::ui {

namespace {

QString cssColour(OleColor c) {
    // Six zero-padded hex digits of the low 24 bits: 0xFF gives #0000ff.
    return QStringLiteral("#%1").arg(argbOf(c) & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

}  // namespace

bool ProgressState::DrawBar(int innerWidth) {
    // A zero maximum is stored back as 100, not just used for this draw.
    if (Max == 0) Max = 100;
    if (Value > Max) return false;
    // A negative value or maximum would give a bar outside the surface; keep it inside.
    const float width =
        static_cast<float>(innerWidth) / static_cast<float>(Max) * static_cast<float>(Value);
    barWidth = std::clamp(static_cast<int>(std::lrint(width)), 0, std::max(innerWidth, 0));
    barVisible = Value != 0;
    if (ShowPercent) {
        // Value 1 of 3 is 33.3, shown as " 33% "; nearbyint rounds halves to even under the
        // default rounding mode.
        const double percent = static_cast<double>(Value) / Max * 100.0;
        percentText = QStringLiteral(" %1% ").arg(static_cast<long>(std::nearbyint(percent)));
    }
    return true;
}

ProgressBar::ProgressBar(QWidget* parent)
    : QFrame(parent), lbl_(new QLabel(this)), percent_(new QLabel(this)) {
    lbl_->setObjectName(QStringLiteral("lbl"));
    lbl_->setAutoFillBackground(true);
    lbl_->hide();
    percent_->setObjectName(QStringLiteral("LblPercent"));
    percent_->setAttribute(Qt::WA_TranslucentBackground);
    // Raised so the text is drawn over the bar.
    percent_->raise();
    // A bar made at run time reads an empty set of stored settings: every default applies.
    state_.Max = 100;
    applySurface();
    // These apply the default colour and alignment to the text label; their PropertyChanged emits
    // reach no connection while the object is still being built.
    setForeColor(foreColor_);
    setAlignment(alignment_);
    DrawBar();
    layOut();
}

void ProgressBar::applySurface() {
    setFrameStyle(borderStyle_ == 1 ? (QFrame::Box | QFrame::Plain) : QFrame::NoFrame);
    setAutoFillBackground(backStyle_ == 1);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgb(argbOf(backColor_)));
    setPalette(pal);
}

void ProgressBar::DrawBar() {
    if (busy_) return;
    if (!state_.DrawBar(contentsRect().width())) return;
    // Only the left edge and the width change; the top and height are the ones layOut gave.
    lbl_->setGeometry(contentsRect().left(), lbl_->y(), state_.barWidth, lbl_->height());
    QPalette pal = lbl_->palette();
    pal.setColor(QPalette::Window, QColor::fromRgb(argbOf(progressColor_)));
    lbl_->setPalette(pal);
    lbl_->setVisible(state_.barVisible);
    // With ShowPercent off, percentText is not refreshed, and the label keeps its last text.
    if (state_.ShowPercent) percent_->setText(state_.percentText);
}

void ProgressBar::layOut() {
    const QRect inner = contentsRect();
    lbl_->setGeometry(inner.left(), inner.top(), lbl_->width(), inner.height());
    // A font given in pixels has no point size of its own; ask what it comes out as.
    const double points = QFontInfo(percent_->font()).pointSizeF();
    // The text label is twice the point size tall and centred: 9 points give 18 pixels, placed 6
    // below the top of a 30-pixel inner area.
    const int h = static_cast<int>(std::lrint(2 * points));
    percent_->setGeometry(inner.left(), inner.top() + (inner.height() - h) / 2, inner.width(), h);
    // The inner width may have changed, so the bar is redrawn to fit it.
    DrawBar();
}

void ProgressBar::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    layOut();
}

void ProgressBar::setValue(int v) {
    busy_ = false;
    state_.Value = v;
    DrawBar();
}

void ProgressBar::showBusy(const QString& text) {
    busy_ = true;
    // A block a quarter of the bar wide, going to the right end and back in eight steps each way.
    constexpr int kSteps = 8;
    const QRect inner = contentsRect();
    const int block = std::max(1, inner.width() / 4);
    // busyStep_ runs from 0 to 15, and step goes from 0 up to 8 and back down to 1; the first call
    // shows step 1.
    busyStep_ = (busyStep_ + 1) % (2 * kSteps);
    const int step = busyStep_ < kSteps ? busyStep_ : 2 * kSteps - busyStep_;
    // With an inner width of 200 the block is 50 wide: step 4 puts it 150 * 4 / 8 = 75 pixels in,
    // and step 8 puts it at the right end.
    lbl_->setGeometry(inner.left() + (inner.width() - block) * step / kSteps, inner.top(), block,
                      inner.height());
    QPalette pal = lbl_->palette();
    pal.setColor(QPalette::Window, QColor::fromRgb(argbOf(progressColor_)));
    lbl_->setPalette(pal);
    lbl_->show();
    if (state_.ShowPercent) percent_->setText(text);
}

void ProgressBar::setProgresscolor(OleColor c) {
    progressColor_ = c;
    emit PropertyChanged(QStringLiteral("ProgressColor"));
    DrawBar();
}

void ProgressBar::setBackColor(OleColor c) {
    backColor_ = c;
    applySurface();
    emit PropertyChanged(QStringLiteral("BackColor"));
}

void ProgressBar::setForeColor(OleColor c) {
    foreColor_ = c;
    percent_->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(cssColour(c)));
    emit PropertyChanged(QStringLiteral("ForeColor"));
}

QFont ProgressBar::Font() const { return percent_->font(); }

void ProgressBar::setPercentFont(const QFont& f) {
    percent_->setFont(f);
    emit PropertyChanged(QStringLiteral("Font"));
    layOut();
}

void ProgressBar::setAlignment(int a) {
    alignment_ = a;
    const Qt::Alignment h = a == 1 ? Qt::AlignRight : a == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
    percent_->setAlignment(h | Qt::AlignVCenter);
    emit PropertyChanged(QStringLiteral("Alignment"));
}

void ProgressBar::setMax(int m) {
    busy_ = false;
    state_.Max = m;
    emit PropertyChanged(QStringLiteral("Max"));
    DrawBar();
}

void ProgressBar::setShowPercent(bool on) {
    state_.ShowPercent = on;
    percent_->setVisible(on);
    emit PropertyChanged(QStringLiteral("ShowPercent"));
}

void ProgressBar::setBroderStyle(int s) {
    borderStyle_ = s;
    applySurface();
    emit PropertyChanged(QStringLiteral("BorderStyle"));
    // A border changes the contents rectangle, so the parts are placed again.
    layOut();
}

void ProgressBar::setBackStyle(int s) {
    backStyle_ = s;
    applySurface();
    emit PropertyChanged(QStringLiteral("BackStyle"));
}

}  // namespace questral::ui
