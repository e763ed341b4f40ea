/*
 * Builds and runs the picker's main window and the swatch that shows its colour. The hex box is
 * the one path into the colour: the dialog button, start-up and typing all set its text. Its
 * textChanged handler repaints the swatch, fills the three channel boxes and copies the code when
 * the clipboard box is ticked. Key releases in the box are filtered so the text is upper-cased and
 * starts with "#". Controls are placed in twips converted to pixels, and stay-on-top is applied by
 * changing window flags.
 */
#include "tintora/Frmmain.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <algorithm>

#include "tintora/InfoWindows.h"

namespace tintora {

namespace {

// Places are kept in the window's design units: twips, 15 to a pixel.
QRect twips(int left, int top, int width, int height) {
    // Division truncates: 2175 twips give 145 pixels and 1095 give 73.
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

template <typename W>
W* named(W* widget, const char* name, const QString& tip = {}) {
    widget->setObjectName(QString::fromLatin1(name));
    if (!tip.isEmpty()) widget->setToolTip(tip);
    return widget;
}

QLabel* boldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    label->adjustSize();
    return label;
}

QFrame* line(QWidget* parent, int top) {
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::HLine);
    frame->setFrameShadow(QFrame::Sunken);
    // Centres the 60-twip line on top: at 1920 it starts at pixel 126 and is 4 high.
    frame->setGeometry(twips(120, top - 30, 2175, 60));
    return frame;
}

QLabel* channelBox(QWidget* parent, int left) {
    auto* label = new QLabel(parent);
    label->setFrameShape(QFrame::Box);
    label->setAutoFillBackground(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(pal);
    label->setGeometry(twips(left, 2880, 615, 375));
    return label;
}

QColor qColour(Colour c) { return QColor(c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF); }

// The window is drawn 2415 twips wide; its check boxes lie below the buttons, where the design
// put them outside the window, and the window is tall enough to show them.
constexpr int kWidth = 2415, kHeight = 5040;

}  // namespace

void Swatch::setColour(Colour c) {
    colour_ = c;
    update();
}

void Swatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal radius = std::min(width(), height()) / 6.0;
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(qColour(colour_));
    // The half-pixel inset keeps the 1-pixel border inside the widget and on pixel centres, so it
    // is neither clipped nor blurred.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

Frmmain::Frmmain(ColourDialog& dialog, QWidget* parent) : QWidget(parent), dialog_(dialog) {
    setObjectName(QStringLiteral("Frmmain"));
    setWindowTitle(QStringLiteral("Tintora"));
    // A fixed tool window: no minimise or maximise button, no task-bar button.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(QIcon(QPixmap::fromImage(TintoraPicture(32))));
    // buildControls must come first, because it connects textChanged, and that connection is how
    // the "#FFFFFF" set by Set_GeneralUI reaches the swatch and the channel boxes.
    buildControls();
    // Form_Load
    Set_GeneralUI();
    // The window is not shown yet, so this only sets the flag; this matches Check1, which starts
    // ticked.
    SetTopMost(this);
}

Frmmain::~Frmmain() = default;

void Frmmain::buildControls() {
    setFixedSize(kWidth / 15, kHeight / 15);
    Label5 = named(boldLabel(QStringLiteral("Tintora"), this), "Label5");
    Label5->move(120 / 15, 120 / 15);
    Command_tintora =
        named(new QPushButton(QStringLiteral("Color"), this), "Command_tintora", "Color Dialog");
    Command_tintora->setGeometry(twips(120, 600, 855, 735));
    Shape_color = named(new Swatch(this), "Shape_color");
    Shape_color->setGeometry(twips(1080, 600, 1215, 1095));
    Text_hexcode = named(new QLineEdit(this), "Text_hexcode", "Enter color code to define color.");
    Text_hexcode->setMaxLength(7);
    Text_hexcode->setGeometry(twips(120, 1440, 855, 300));
    Text_hexcode->installEventFilter(this);
    // Only what can become a colour code can be typed: "#" and up to six hexadecimal digits.
    Text_hexcode->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("#?[0-9A-Fa-f]{0,6}")), Text_hexcode));
    // Must run after the box and the swatch have their design places, since it widens the one and
    // narrows the other.
    fitHexBox();
    Line1 = named(line(this, 1920), "Line1");
    Label6 = named(boldLabel(QStringLiteral("Terrain Overrides"), this), "Label6");
    Label6->move(120 / 15, 2040 / 15);
    Label4 = named(new QLabel(QStringLiteral("Fog Color:"), this), "Label4");
    Label4->adjustSize();
    Label4->move(120 / 15, 2520 / 15);
    Label1 = named(channelBox(this, 120), "Label1");
    Label2 = named(channelBox(this, 840), "Label2");
    Label3 = named(channelBox(this, 1560), "Label3");
    Line2 = named(line(this, 3480), "Line2");
    Command1 = named(new QPushButton(QStringLiteral("Help"), this), "Command1");
    Command1->setGeometry(twips(120, 3600, 615, 375));
    Command2 = named(new QPushButton(QStringLiteral("About"), this), "Command2");
    Command2->setGeometry(twips(840, 3600, 615, 375));
    Command3 = named(new QPushButton(QStringLiteral("Exit"), this), "Command3");
    Command3->setGeometry(twips(1560, 3600, 615, 375));
    Check_Hex_To_Clipboard =
        named(new QCheckBox(QStringLiteral("Copy hex to memory."), this), "Check_Hex_To_Clipboard");
    Check_Hex_To_Clipboard->setGeometry(twips(120, 4080, 2235, 300));
    Check_websafecolors = named(new QCheckBox(QStringLiteral("Only Web Colors"), this),
                                "Check_websafecolors", "Web Safe Colors");
    Check_websafecolors->setGeometry(twips(120, 4380, 2235, 300));
    Check1 = named(new QCheckBox(QStringLiteral("Hex_Stay On Top"), this), "Check1",
                   "Keep the hexer on top of all programs.");
    Check1->setGeometry(twips(120, 4680, 2235, 300));
    // Ticked to match the constructor's SetTopMost; Check1_Click runs only on clicks, so
    // setChecked here leaves the window alone.
    Check1->setChecked(true);

    connect(Command_tintora, &QPushButton::clicked, this, [this] { Command_tintora_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Check1, &QCheckBox::clicked, this, [this] { Check1_Click(); });
    connect(Check_Hex_To_Clipboard, &QCheckBox::clicked, this,
            [this] { Check_Hex_To_Clipboard_Click(); });
    connect(Text_hexcode, &QLineEdit::textChanged, this, [this] { Text_hexcode_Change(); });
    // A code left unfinished shows the colour the swatch still has.
    connect(Text_hexcode, &QLineEdit::editingFinished, this, [this] {
        // With the swatch at 0x00D57B3A, an unfinished "#3A7" becomes "#3A7BD5".
        if (!IsHexText(Text_hexcode->text().toStdString()))
            Text_hexcode->setText(QString::fromStdString(HexText(Shape_color->colour())));
    });
}

// The design's box is too narrow for a code of wide digits ("#3A7BD5") in many fonts and at
// larger font sizes: it grows to show the widest code whole, and the swatch beside it gives way.
void Frmmain::fitHexBox() {
    const QFontMetrics fm(Text_hexcode->font());
    // Counts the widest digit six times, since digits can differ in width in a proportional font.
    int widest = fm.horizontalAdvance(u'#');
    int digit = 0;
    for (QChar c : QStringLiteral("0123456789ABCDEF"))
        digit = std::max(digit, fm.horizontalAdvance(c));
    widest += 6 * digit;
    const int frame = Text_hexcode->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const QMargins m = Text_hexcode->textMargins();
    // QLineEdit keeps 2 pixels each side of its text besides the frame.
    const int need = widest + 2 * frame + 4 + m.left() + m.right() + 2;
    if (need <= Text_hexcode->width()) return;
    Text_hexcode->resize(need, Text_hexcode->height());
    const QRect swatch = Shape_color->geometry();
    // Keeps the design's 7-pixel gap (105 twips) and the swatch's right, top and bottom edges, so
    // only the swatch's width shrinks.
    const int left = Text_hexcode->geometry().right() + 1 + 105 / 15;
    Shape_color->setGeometry(QRect(QPoint(left, swatch.top()), swatch.bottomRight()));
}

void Frmmain::Set_GeneralUI() { Text_hexcode->setText(QStringLiteral("#FFFFFF")); }

std::optional<Colour> Frmmain::AskColor() {
    // Opens on the last colour chosen; a cancel leaves that starting colour unchanged for the next
    // time.
    const std::optional<Colour> chosen = dialog_.choose(lastChosen_, this);
    if (chosen) lastChosen_ = *chosen;
    return chosen;
}

void Frmmain::Command_tintora_Click() {
    // A cancelled dialog keeps the colour shown.
    std::optional<Colour> colour = AskColor();
    if (!colour) return;
    // Snapping comes before the text is set, so the swatch, the channel boxes and the code all
    // show the web-safe colour.
    if (Check_websafecolors->isChecked()) colour = WebSafeColor(*colour);
    // Setting the text runs Text_hexcode_Change through textChanged, which updates the swatch and
    // the channel boxes.
    Text_hexcode->setText(QString::fromStdString(HexText(*colour)));
    // Copies here as well, because setting the code already shown emits no textChanged, and
    // choosing the shown colour must still reach the clipboard.
    ClipboardStep();
}

void Frmmain::Text_hexcode_Change() {
    // Anything but "#" and six hexadecimal digits leaves the colour as it is.
    const std::string text = Text_hexcode->text().toStdString();
    // IsHexText guarantees six digits, so the split below always yields three parts.
    if (!IsHexText(text)) return;
    // "#3A7BD5" gives "58,123,213": red 58, green 123, blue 213.
    const QStringList rgb = QString::fromStdString(HexToRGBText(text.substr(1), ",")).split(',');
    Shape_color->setColour(rgbColour(rgb[0].toInt(), rgb[1].toInt(), rgb[2].toInt()));
    Label1->setText(rgb[0]);
    Label2->setText(rgb[1]);
    Label3->setText(rgb[2]);
    ClipboardStep();
}

void Frmmain::NormaliseHexText() {
    int caret = Text_hexcode->cursorPosition();
    // Upper-cases the text and adds a missing "#", moving the caret one place right so it stays
    // after the same character: "3a|" becomes "#3A|" with the caret at 3.
    QString text = Text_hexcode->text().toUpper();
    if (!text.startsWith(u'#')) {
        text.prepend(u'#');
        ++caret;
    }
    Text_hexcode->setText(text.left(Text_hexcode->maxLength()));
    // setText leaves the caret at the end, so the caret is put back here.
    Text_hexcode->setCursorPosition(caret);
}

bool Frmmain::eventFilter(QObject* watched, QEvent* e) {
    if (watched == Text_hexcode && e->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(e);
        const Qt::KeyboardModifiers mods =
            key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        // Skips releases with only Shift held and any time text is selected, so setText does not
        // clear a selection made with Shift and the arrow keys.
        if (mods != Qt::ShiftModifier && !Text_hexcode->hasSelectedText()) NormaliseHexText();
    }
    return QWidget::eventFilter(watched, e);
}

void Frmmain::ClipboardStep() {
    if (Check_Hex_To_Clipboard->isChecked())
        QGuiApplication::clipboard()->setText(Text_hexcode->text());
}

void Frmmain::Check_Hex_To_Clipboard_Click() { ClipboardStep(); }

void Frmmain::Check1_Click() {
    if (Check1->isChecked())
        SetTopMost(this);
    else
        SetNotTopMost(this);
}

void Frmmain::Command1_Click() {
    // Created on the first click and parented to the window, so Qt deletes it with the window;
    // later clicks show and raise the same Help window, and About works the same way.
    if (!help_) help_ = new Help(this);
    help_->show();
    help_->raise();
}

void Frmmain::Command2_Click() {
    if (!about_) about_ = new About(this);
    about_->show();
    about_->raise();
}

void Frmmain::Command3_Click() { close(); }

void Frmmain::closeEvent(QCloseEvent* e) {
    // Closing the main window in any way ends the program, open Help or About or not.
    e->accept();
    QCoreApplication::quit();
}

namespace {
void setOnTop(QWidget* window, bool on) {
    // Returns early when the flag already matches, so a window is not shown again for nothing.
    if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) return;
    const bool shown = window->isVisible();
    // The position is read before the flag changes, since the change can lose it.
    const QPoint place = window->pos();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // A hidden window keeps only the flag and takes it when it is shown.
    if (!shown) return;
    // Changing a window's flags takes it off the screen: put it back where it was.
    window->move(place);
    window->show();
}
}  // namespace

void SetTopMost(QWidget* window) { setOnTop(window, true); }
void SetNotTopMost(QWidget* window) { setOnTop(window, false); }

}  // namespace tintora
