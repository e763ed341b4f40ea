#include "FrmChat.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "CharMap.h"
#include "Named.h"
#include "questral/core/Failures.h"
#include "questral/core/Services.h"
#include "questral/style/ModStyle.h"
#include "questral/ui/Region.h"

namespace questral {

using platform::Answer;
using platform::Buttons;
using platform::Icon;

namespace {

constexpr const char* kNewMessageText = "Enter your message here";
// The number the error box shows for a list that has no entry to start from.
constexpr int kNoEntry = 380;

}  // namespace

FrmChat::FrmChat(MessengerContext& context, QWidget* parent)
    : QWidget(parent), c_(context), m_(context.game, context.input, context.random, context.clock) {
    setObjectName("frmchat");
    setWindowTitle("Auto messenger");
    // The status line shows the last problem only; the standard error keeps every one.
    m_.log = [](const std::string& text) {
        qWarning().noquote() << "Auto messenger:" << QString::fromStdString(text);
    };
    buildControls();
    Form_Load();
}

FrmChat::~FrmChat() = default;

platform::Prompts& FrmChat::prompts() { return c_.services.prompts; }

void FrmChat::buildControls() {
    auto* root = new QVBoxLayout(this);
    Frame1 = named(new QGroupBox("Kestrava Version:", this), "Frame1");
    auto* f1 = new QHBoxLayout(Frame1);
    CmbVersion = named(new QComboBox(this), "CmbVersion");
    for (const auto& b : hosting::kChatBuilds) CmbVersion->addItem(b.option);
    f1->addWidget(CmbVersion);
    root->addWidget(Frame1);

    Frame2 = named(new QGroupBox("Messages:", this), "Frame2");
    auto* f2 = new QHBoxLayout(Frame2);
    lstmsg = named(new QListWidget(this), "lstmsg");
    lstmsg->setToolTip("This list shows all the messages");
    f2->addWidget(lstmsg, 1);
    auto* side = new QVBoxLayout;
    auto button = [&](QPushButton*& b, const char* name, const char* text, const char* tip) {
        b = named(new QPushButton(text, this), name);
        if (*tip) b->setToolTip(tip);
    };
    button(Command1, "Command1", "+", "Add a message");
    button(Command2, "Command2", "-", "Remove message");
    button(Command6, "Command6", "?", "Properties");
    for (auto* b : {Command1, Command2, Command6}) side->addWidget(b);
    side->addStretch();
    f2->addLayout(side);
    root->addWidget(Frame2, 1);

    Frame3 = named(new QGroupBox("Time options", this), "Frame3");
    auto* f3 = new QGridLayout(Frame3);
    Label1 = named(new QLabel("Send a message every:", this), "Label1");
    Text1 = named(new QLineEdit("60", this), "Text1");
    Text1->setToolTip("Time in sec");
    Label2 = named(new QLabel("Sec.", this), "Label2");
    f3->addWidget(Label1, 0, 0);
    f3->addWidget(Text1, 0, 1);
    f3->addWidget(Label2, 0, 2);
    Check1 = named(new QCheckBox("Random select messages", this), "Check1");
    Check1->setToolTip("Select a message at random and send it.");
    f3->addWidget(Check1, 1, 0, 1, 3);
    lbltime = named(new QLabel(this), "lbltime");
    lbltime->setToolTip("Seconds until the next message");
    f3->addWidget(lbltime, 2, 0, 1, 3);
    root->addWidget(Frame3);

    auto* run = new QHBoxLayout;
    button(Command3, "Command3", "Enable", "");
    button(Command4, "Command4", "Disable", "");
    button(Command5, "Command5", "Save", "Save the messages & settings");
    Command3->setDefault(true);
    Command4->setEnabled(false);
    for (auto* b : {Command3, Command4, Command5}) run->addWidget(b);
    root->addLayout(run);
    // A failure while typing happens on a timer, long after any click: it is shown here
    // rather than in a box that would stop the window until answered.
    lblstatus = named(new QLabel(this), "lblstatus");
    lblstatus->setWordWrap(true);
    lblstatus->hide();
    root->addWidget(lblstatus);

    Timer = named(new QTimer(this), "Timer");
    Timer->setInterval(1000);
    TmrPump = named(new QTimer(this), "TmrPump");
    TmrPump->setInterval(20);

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command6, &QPushButton::clicked, this, [this] { Command6_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
    // Only what the user changes marks the window as changed; loading does not.
    connect(CmbVersion, &QComboBox::activated, this, [this](int row) {
        m_.version = row;
        m_.Changed = true;
    });
    connect(Check1, &QCheckBox::clicked, this, [this](bool on) {
        m_.random = on;
        m_.Changed = true;
    });
    connect(Text1, &QLineEdit::textChanged, this, [this] { guardInterval(); });
    connect(lstmsg, &QListWidget::currentRowChanged, this, [this](int row) { m_.current = row; });
    connect(Timer, &QTimer::timeout, this, [this] { onTick(); });
    connect(TmrPump, &QTimer::timeout, this, [this] { onPump(); });
}

void FrmChat::Form_Load() {
    for (const auto& problem : m_.load(c_.services.settings)) ShowError(prompts(), "", 13, problem);
    CmbVersion->setCurrentIndex(m_.version);
    showList();
    Text1->setText(qstr(m_.interval));
    Check1->setChecked(m_.random);
    lbltime->setText(Text1->text());
    m_.Changed = false;
    m_.windowOpened();
    TmrPump->start();
    style::ApplyStyle(c_.services.style, this, 50);
}

void FrmChat::guardInterval() {
    if (guarding_) return;
    if (hosting::checkInterval(Text1->text().toStdString()) == hosting::IntervalCheck::Bad) {
        prompts().message("Please enter a number!", Buttons::Ok, Icon::None, kAppTitle);
        guarding_ = true;
        Text1->setText(hosting::kDefaultInterval);
        guarding_ = false;
    }
    m_.interval = Text1->text().toStdString();
    m_.Changed = true;
}

void FrmChat::showList() {
    lstmsg->blockSignals(true);
    lstmsg->clear();
    for (const auto& msg : m_.messages) lstmsg->addItem(qstr(msg.text));
    if (m_.current >= 0 && m_.current < lstmsg->count()) lstmsg->setCurrentRow(m_.current);
    lstmsg->blockSignals(false);
}

void FrmChat::showState() {
    lbltime->setText(qstr(m_.countdown()));
    if (Text1->text().toStdString() != m_.interval) {
        guarding_ = true;
        Text1->setText(qstr(m_.interval));
        guarding_ = false;
    }
    lstmsg->blockSignals(true);
    lstmsg->setCurrentRow(m_.current);
    lstmsg->blockSignals(false);
    showProblem();
    if (m_.busy() && !TmrPump->isActive()) TmrPump->start();
}

void FrmChat::onTick() {
    m_.tick();
    showState();
}

void FrmChat::onPump() {
    m_.pump();
    showProblem();
    if (!m_.busy()) TmrPump->stop();
}

void FrmChat::showProblem() {
    const QString text = qstr(m_.problem());
    if (lblstatus->text() != text) lblstatus->setText(text);
    lblstatus->setVisible(!text.isEmpty());
}

void FrmChat::Command3_Click() {
    if (!m_.attach() && prompts().message("Kestrava isn't open. Continue?", Buttons::YesNo,
                                          Icon::Question, kAppTitle) != Answer::Yes)
        return;
    lbltime->setText(Text1->text());
    if (!m_.start())
        return ShowError(prompts(), "", kNoEntry,
                         "There are no messages to send. Add one with \"+\" first.");
    showState();
    Timer->start();
    Command3->setEnabled(false);
    Command4->setEnabled(true);
}

void FrmChat::Command4_Click() {
    m_.stop();
    Timer->stop();
    Command3->setEnabled(true);
    Command4->setEnabled(false);
}

void FrmChat::Command1_Click() {
    FrmAddMessage dialog(m_, c_.services, -1, this);
    dialog.exec();
    showList();
}

void FrmChat::Command6_Click() {
    const int row = lstmsg->currentRow();
    if (row < 0 || !lstmsg->item(row)->isSelected())
        return (void)prompts().message("Select message!", Buttons::Ok, Icon::None, kAppTitle);
    FrmAddMessage dialog(m_, c_.services, row + 1, this);
    dialog.exec();
    showList();
}

void FrmChat::Command2_Click() {
    const int row = lstmsg->currentRow();
    if (row >= 0 && row < int(m_.messages.size()) && lstmsg->item(row)->isSelected()) {
        m_.messages.erase(m_.messages.begin() + row);
        if (m_.current >= int(m_.messages.size())) m_.current = int(m_.messages.size()) - 1;
        showList();
    }
    m_.Changed = true;
}

bool FrmChat::Command5_Click() {
    if (auto r = m_.save(c_.services.settings); !r) {
        ShowError(prompts(), "", platform::kErrFileAccess, r.error().text);
        return false;
    }
    prompts().message("Saved!", Buttons::Ok, Icon::None, kAppTitle);
    return true;
}

void FrmChat::InitTransControls() {
    show();
    QCoreApplication::processEvents();
    for (QWidget* w : findChildren<QWidget*>()) ui::ShapeControlByColor(w, 0);
}

void FrmChat::closeEvent(QCloseEvent* event) {
    if (m_.Changed) {
        const Answer a = prompts().message("Save changes to the message list?",
                                           Buttons::YesNoCancel, Icon::None, kAppTitle);
        // The window closes only once the list is safe: saved, or let go on purpose.
        if (a == Answer::Cancel || (a == Answer::Yes && !Command5_Click())) {
            event->ignore();
            return;
        }
    }
    Timer->stop();
    TmrPump->stop();
    m_.stop();
    m_.cancelTyping();
    event->accept();
}

// ----- the message dialog -----

FrmAddMessage::FrmAddMessage(hosting::Messenger& messenger, Services& services, long long editMsg,
                             QWidget* parent)
    : QDialog(parent), EditMsg(editMsg), m_(messenger), s_(services) {
    setObjectName("frmaddmessage");
    setWindowTitle("Add message");
    auto* root = new QVBoxLayout(this);
    Label1 = named(new QLabel("Enter message:", this), "Label1");
    Text1 = named(new QLineEdit(kNewMessageText, this), "Text1");
    Text1->setFont(QFont("Arial"));
    Text1->installEventFilter(this);
    Label2 = named(new QLabel("Message Type:", this), "Label2");
    Combo1 = named(new QComboBox(this), "Combo1");
    for (const auto& t : hosting::kChatTypes) Combo1->addItem(t.caption, QVariant(t.code));
    for (auto* w : std::initializer_list<QWidget*>{Label1, Text1, Label2, Combo1})
        root->addWidget(w);
    auto* row = new QHBoxLayout;
    Command1 = named(new QPushButton("OK", this), "Command1");
    Command2 = named(new QPushButton("Cancel", this), "Command2");
    Command3 = named(new QPushButton("Run Char Map", this), "Command3");
    Command1->setDefault(true);
    for (auto* b : {Command1, Command2, Command3}) row->addWidget(b);
    root->addLayout(row);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Command3, &QPushButton::clicked, this, [this] { RunCharMap(s_.runner, s_.prompts); });

    const long long k = EditMsg - 1;
    if (EditMsg >= 1 && k < static_cast<long long>(m_.messages.size())) {
        Text1->setText(qstr(m_.messages[size_t(k)].text));
        Combo1->setCurrentIndex(hosting::chatTypeRow(m_.messages[size_t(k)].code));
    } else {
        Combo1->setCurrentIndex(0);
    }
    style::ApplyStyle(services.style, this, 50);
}

bool FrmAddMessage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Text1 && event->type() == QEvent::MouseButtonPress &&
        Text1->text() == kNewMessageText)
        Text1->clear();
    return QDialog::eventFilter(watched, event);
}

void FrmAddMessage::Command1_Click() {
    if (Combo1->currentIndex() < 0)
        return (void)s_.prompts.message("Please select a message type", Buttons::Ok, Icon::None,
                                        kAppTitle);
    hosting::ChatMessage msg{Text1->text().toStdString(), Combo1->currentData().toLongLong()};
    const long long k = EditMsg - 1;
    if (EditMsg >= 1 && k < static_cast<long long>(m_.messages.size()))
        m_.messages[size_t(k)] = msg;
    else
        m_.messages.push_back(msg);
    m_.Changed = true;
    accept();
}

}  // namespace questral
