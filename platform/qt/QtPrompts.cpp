#include "QtPrompts.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QWindow>
#include <algorithm>

#include "platform/Net.h"

namespace platform {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

std::optional<std::string> fromDialog(bool ok, const QString& text) {
    if (!ok) return std::nullopt;
    return text.toStdString();
}

bool windowOnScreen() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    const auto windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.begin(), windows.end(), [](QWindow* w) { return w->isVisible(); });
}

// Whatever shows windows links this library: from then on no window may wait for a transfer.
[[maybe_unused]] const bool probeSet = (setWindowsShownProbe(&windowOnScreen), true);

}  // namespace

QtPrompts::QtPrompts(QString appTitle, QWidget* parent)
    : appTitle_(std::move(appTitle)), parent_(parent) {}

QString QtPrompts::titleOr(const std::string& title) const {
    return title.empty() ? appTitle_ : q(title);
}

QString qtFilterString(const std::vector<FileFilter>& filters) {
    QStringList parts;
    for (const auto& f : filters) parts << QStringLiteral("%1 (%2)").arg(q(f.name), q(f.patterns));
    return parts.join(QStringLiteral(";;"));
}

Answer QtPrompts::doMessage(const std::string& text, Buttons buttons, Icon icon,
                            const std::string& title) {
    QMessageBox box(parent_);
    box.setWindowTitle(titleOr(title));
    // Texts are shown literally: a file name must never be taken for markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(q(text));
    switch (icon) {
        case Icon::None:
            box.setIcon(QMessageBox::NoIcon);
            break;
        case Icon::Critical:
            box.setIcon(QMessageBox::Critical);
            break;
        case Icon::Question:
            box.setIcon(QMessageBox::Question);
            break;
        case Icon::Exclamation:
            box.setIcon(QMessageBox::Warning);
            break;
        case Icon::Information:
            box.setIcon(QMessageBox::Information);
            break;
    }
    using SB = QMessageBox::StandardButton;
    QMessageBox::StandardButtons set;
    switch (buttons) {
        case Buttons::Ok:
            set = SB::Ok;
            break;
        case Buttons::OkCancel:
            set = SB::Ok | SB::Cancel;
            break;
        case Buttons::AbortRetryIgnore:
            set = SB::Abort | SB::Retry | SB::Ignore;
            break;
        case Buttons::YesNoCancel:
            set = SB::Yes | SB::No | SB::Cancel;
            break;
        case Buttons::YesNo:
            set = SB::Yes | SB::No;
            break;
        case Buttons::RetryCancel:
            set = SB::Retry | SB::Cancel;
            break;
    }
    box.setStandardButtons(set);
    switch (box.exec()) {
        case SB::Ok:
            return Answer::Ok;
        case SB::Abort:
            return Answer::Abort;
        case SB::Retry:
            return Answer::Retry;
        case SB::Ignore:
            return Answer::Ignore;
        case SB::Yes:
            return Answer::Yes;
        case SB::No:
            return Answer::No;
        case SB::Cancel:
            return Answer::Cancel;
        default:
            return safeDefault(buttons);  // closed with the window's own button
    }
}

std::optional<std::string> QtPrompts::doInput(const std::string& prompt, const std::string& title,
                                              const std::string& initial) {
    bool ok = false;
    QString r = QInputDialog::getText(parent_, titleOr(title), q(prompt), QLineEdit::Normal,
                                      q(initial), &ok);
    return fromDialog(ok, r);
}

std::optional<std::string> QtPrompts::doPassword(const std::string& prompt,
                                                 const std::string& title) {
    bool ok = false;
    QString r =
        QInputDialog::getText(parent_, titleOr(title), q(prompt), QLineEdit::Password, {}, &ok);
    return fromDialog(ok, r);
}

std::optional<std::string> QtPrompts::doOpenFile(const std::string& title,
                                                 const std::string& folder,
                                                 const std::vector<FileFilter>& filters) {
    QString r =
        QFileDialog::getOpenFileName(parent_, titleOr(title), q(folder), qtFilterString(filters));
    return fromDialog(!r.isEmpty(), r);
}

std::optional<std::string> QtPrompts::doSaveFile(const std::string& title,
                                                 const std::string& suggested,
                                                 const std::vector<FileFilter>& filters) {
    QString r = QFileDialog::getSaveFileName(parent_, titleOr(title), q(suggested),
                                             qtFilterString(filters));
    return fromDialog(!r.isEmpty(), r);
}

std::optional<std::string> QtPrompts::doChooseFolder(const std::string& title,
                                                     const std::string& start) {
    // Qt's own dialog, with the question above the folders as well: a window title shows only
    // where a window manager draws one.
    QFileDialog dialog(parent_, titleOr(title), q(start));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (grid != nullptr && !title.empty()) {
        struct Placed {
            QLayoutItem* item;
            int row, column, rows, columns;
        };
        std::vector<Placed> placed;
        int width = 1;
        while (grid->count() > 0) {
            Placed p{};
            grid->getItemPosition(0, &p.row, &p.column, &p.rows, &p.columns);
            p.item = grid->takeAt(0);
            width = std::max(width, p.column + p.columns);
            placed.push_back(p);
        }
        auto* question = new QLabel(q(title), &dialog);
        question->setObjectName(QStringLiteral("question"));
        question->setTextFormat(Qt::PlainText);
        question->setWordWrap(true);
        grid->addWidget(question, 0, 0, 1, width);
        for (const Placed& p : placed)
            grid->addItem(p.item, p.row + 1, p.column, p.rows, p.columns);
    }
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QString r = dialog.selectedFiles().value(0);
    return fromDialog(!r.isEmpty(), r);
}

}  // namespace platform
