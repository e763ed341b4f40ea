/*
 * Item-data roles and two helpers shared by the style editor's tree code: node makes a child that
 * carries its key under kKeyRole, and childWithKey finds a child by that key.
 */
#pragma once
// What the style editor's window and its dialogs share: the roles of the tree items.

#include <QIcon>
#include <QString>
#include <QTreeWidgetItem>
#include <string>
#include <utility>

#include "platform/Prompts.h"
#include "questral/archives/ClsPFF.h"

namespace questral::frmedit {

constexpr int kKeyRole = Qt::UserRole;
constexpr int kIndexRole = Qt::UserRole + 1;

inline QTreeWidgetItem* node(QTreeWidgetItem* parent, const QString& key, const QString& text,
                             const QIcon& icon = {}) {
    auto* item = new QTreeWidgetItem(parent, QStringList{text});
    item->setData(0, kKeyRole, key);
    item->setIcon(0, icon);
    return item;
}

// Returns the first direct child whose key matches, or null; the search is a linear scan of one
// level only.
inline QTreeWidgetItem* childWithKey(QTreeWidgetItem* parent, const QString& key) {
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->data(0, kKeyRole).toString() == key) return parent->child(i);
    return nullptr;
}

}  // namespace questral::frmedit
