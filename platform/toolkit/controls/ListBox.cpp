/*
 * Wraps a Qt list widget that holds the rows and the selection. Create makes the widget and
 * attaches the wrapper as its child; the other methods read or change the widget directly.
 */
#include "platform/toolkit/controls/ListBox.h"

#include <QListWidget>
#include <QSignalBlocker>

QWidget* ListBox::Create(QWidget* parent)
{
    auto* view = new QListWidget(parent);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSortingEnabled(false);
    view->setFrameShape(QFrame::NoFrame);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setUniformItemSizes(true);
    view->setFocusPolicy(Qt::StrongFocus);
    // The view, as parent, owns this object and deletes it.
    new ListBox(view);
    return view;
}

ListBox::ListBox(QListWidget* view) : QObject(view), m_view(view) {}

int ListBox::selection() const
{
    const QList<QListWidgetItem*> selected = m_view->selectedItems();
    return selected.isEmpty() ? -1 : m_view->row(selected.first());
}

void ListBox::setSelection(int index)
{
    // Keeps the view's own signals from firing for a selection set by code.
    const QSignalBlocker blocker(m_view);
    // With 3 items, 7 becomes 2; with none, any index ends at -1 or below and clears.
    if (index > m_view->count() - 1)
        index = m_view->count() - 1;
    if (index < 0) {
        m_view->clearSelection();
        // Clearing the selection leaves the current row in place, so it is reset too.
        m_view->setCurrentItem(nullptr);
        return;
    }
    m_view->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    m_view->scrollToItem(m_view->item(index));
}

int ListBox::GetListItemCount() const
{
    return m_view->count();
}

QString ListBox::GetListItemText(int index) const
{
    // item() gives null for a row outside the list.
    const QListWidgetItem* entry = m_view->item(index);
    return entry ? entry->text() : QString();
}

QVariant ListBox::GetListItemData(int index) const
{
    const QListWidgetItem* entry = m_view->item(index);
    return entry ? entry->data(Qt::UserRole) : QVariant();
}

void ListBox::AddListItem(const QString& text, const QVariant& data)
{
    auto* entry = new QListWidgetItem(text);
    entry->setData(Qt::UserRole, data);
    m_view->addItem(entry);
}
