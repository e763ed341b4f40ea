#pragma once
// What the style editor's window and its debug panel share: the roles of the tree items and
// the error box for archive errors.

#include <QIcon>
#include <QString>
#include <QTreeWidgetItem>
#include <exception>
#include <string>

#include "platform/Prompts.h"
#include "questral/archives/ClsPFF.h"
#include "questral/core/Functions.h"

namespace questral::frmedit {

constexpr int kKeyRole = Qt::UserRole;
constexpr int kIndexRole = Qt::UserRole + 1;

// The error box with the number of an archive error, as the class reports it.
inline void showError(platform::Prompts& prompts, const std::string& label,
                      const std::exception& e) {
    if (const auto* p = dynamic_cast<const archives::PffError*>(&e))
        ShowError(prompts, label, p->number(), p->what());
    else
        ShowError(prompts, label, e);
}

inline QTreeWidgetItem* node(QTreeWidgetItem* parent, const QString& key, const QString& text,
                             const QIcon& icon = {}) {
    auto* item = new QTreeWidgetItem(parent, QStringList{text});
    item->setData(0, kKeyRole, key);
    item->setIcon(0, icon);
    return item;
}

inline QTreeWidgetItem* childWithKey(QTreeWidgetItem* parent, const QString& key) {
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->data(0, kKeyRole).toString() == key) return parent->child(i);
    return nullptr;
}

}  // namespace questral::frmedit
