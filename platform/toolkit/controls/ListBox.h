#pragma once

#include <QObject>
#include <QVariant>

class QListWidget;
class QWidget;

// The single-selection, unsorted list of texts. Writing the selection clamps
// it to -1 (none) ... count-1; the text of an item outside the list is empty.
//
// The items are shown by a Qt list widget that the list keeps to itself, so
// a caller has these operations and no widget call. The window's control of
// this kind is the widget (placed, stacked and named as every control is);
// the list is its child, and goes with it.
class ListBox : public QObject {
    Q_OBJECT
public:
    // Makes the widget in parent, with its list; the window builder places
    // the widget, and BuiltWindow::control<ListBox> finds the list.
    static QWidget* Create(QWidget* parent);

    int selection() const;
    void setSelection(int index);
    int GetListItemCount() const;
    QString GetListItemText(int index) const;
    QVariant GetListItemData(int index) const;
    void AddListItem(const QString& text, const QVariant& data = 0);

private:
    explicit ListBox(QListWidget* view);

    QListWidget* m_view;
};
