#pragma once

#include <QStringList>
#include <QTreeWidget>

// A tree's rows as text, children in brackets: "Root[A[A1,A2],B]".
inline QString dumpItem(const QTreeWidgetItem* item)
{
    QStringList children;
    for (int i = 0; i < item->childCount(); ++i)
        children << dumpItem(item->child(i));
    QString text = item->text(0);
    if (!children.isEmpty())
        text += QLatin1Char('[') + children.join(QLatin1Char(',')) + QLatin1Char(']');
    return text;
}

// Top-level rows separated by ";".
inline QString dumpTree(const QTreeWidget& tree)
{
    QStringList rows;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        rows << dumpItem(tree.topLevelItem(i));
    return rows.join(QLatin1Char(';'));
}
