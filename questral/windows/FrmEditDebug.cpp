// The style editor's debug panel: the launcher's windows, opened on a double-click, with the
// controls a style script can address listed under each.

#include <QApplication>
#include <QEvent>
#include <QStyle>
#include <QTreeWidget>

#include "questral/core/Failures.h"
#include "questral/core/Services.h"
#include "questral/core/WindowRegistry.h"
#include "questral/style/Facades.h"
#include "questral/windows/FrmEdit.h"
#include "questral/windows/FrmEditTree.h"

namespace questral {

using namespace frmedit;

namespace {

// The launcher's windows as the debug panel lists them.
const char* const kForms[] = {
    "frmAddinMngr", "frmaddmessage", "frmaddprogram",    "frmchat",    "frmain",    "frmkvversion",
    "frmhelp",      "frmlargeprev",  "frmmapinfo",       "frmmapupd",  "frmname",   "frmopenmap",
    "frmoptions",   "FrmOverWrite",  "frmpicture",       "frmputlist", "frmsplash", "frmUpdate",
    "frmzip",       "frmCenter",     "frmpictureSelect", "FrmGameType"};

}  // namespace

void FrmEdit::buildDebugPanel() {
    auto* root = new QTreeWidgetItem(LstDebug, QStringList{"Kolvane"});
    root->setData(0, kKeyRole, "KOLVANE");
    auto* forms = node(root, "FORMSFOLDER", "Forms", style()->standardIcon(QStyle::SP_DirIcon));
    for (const char* form : kForms)
        node(forms, form, form, style()->standardIcon(QStyle::SP_TitleBarNormalButton));
    root->setExpanded(true);
}

void FrmEdit::showForm(QTreeWidgetItem* item) {
    if (!item || !item->parent() ||
        item->parent()->data(0, kKeyRole).toString() != QLatin1String("FORMSFOLDER"))
        return;
    const QString name = item->data(0, kKeyRole).toString();
    if (!registry_.has(name.toStdString())) return;
    // A window the launcher opens as a dialog runs until it is closed: its controls are listed
    // as it shows.
    pendingForm_ = name;
    pendingNode_ = item;
    qApp->installEventFilter(this);
    try {
        registry_.show(name.toStdString(), s_.prompts);
    } catch (const std::exception& e) {
        ShowError(s_.prompts, "", e);
    }
    qApp->removeEventFilter(this);
    if (pendingNode_) {
        // A window that was open already does not show again.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName().compare(name, Qt::CaseInsensitive) == 0) {
                listControls(item, w);
                break;
            }
    }
    pendingForm_.clear();
    pendingNode_ = nullptr;
}

bool FrmEdit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && pendingNode_ && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->isWindow() && w->objectName().compare(pendingForm_, Qt::CaseInsensitive) == 0) {
            QTreeWidgetItem* node = pendingNode_;
            pendingNode_ = nullptr;
            listControls(node, w);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void FrmEdit::listControls(QTreeWidgetItem* parent, QWidget* window) {
    try {
        const QString form = parent->data(0, kKeyRole).toString();
        for (QObject* control : style::FormControls(window)) {
            QString text = control->objectName();
            const QVariant index = control->property("Index");
            if (index.isValid()) text += "[" + QString::number(index.toInt()) + "]";
            const QString key = form + "." + text;
            if (childWithKey(parent, key)) break;  // listed when the window was shown before
            node(parent, key, text);
        }
        parent->setExpanded(true);
    } catch (const std::exception&) {
    }
}

}  // namespace questral
