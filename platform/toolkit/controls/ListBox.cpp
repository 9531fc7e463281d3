#include "platform/toolkit/controls/ListBox.h"


#include <QSignalBlocker>

ListBox::ListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(true);
    setFocusPolicy(Qt::StrongFocus);
}

int ListBox::selection() const
{
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.first());
}

void ListBox::setSelection(int index)
{
    const QSignalBlocker blocker(this);
    if (index > count() - 1)
        index = count() - 1;
    if (index < 0) {
        clearSelection();
        setCurrentItem(nullptr);
        return;
    }
    setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    scrollToItem(item(index));
}

QString ListBox::GetListItemText(int index) const
{
    // item() gives null for a row outside the list.
    const QListWidgetItem* entry = item(index);
    return entry ? entry->text() : QString();
}

QVariant ListBox::GetListItemData(int index) const
{
    const QListWidgetItem* entry = item(index);
    return entry ? entry->data(Qt::UserRole) : QVariant();
}

void ListBox::AddListItem(const QString& text, const QVariant& data)
{
    auto* entry = new QListWidgetItem(text);
    entry->setData(Qt::UserRole, data);
    addItem(entry);
}
