#pragma once

#include <QListWidget>
#include <QVariant>

// The single-selection, unsorted list of texts. Writing the selection clamps
// it to -1 (none) ... count-1; the text of an item outside the list is empty.
class ListBox : public QListWidget {
    Q_OBJECT
public:
    explicit ListBox(QWidget* parent = nullptr);

    int selection() const;
    void setSelection(int index);
    int GetListItemCount() const { return count(); }
    QString GetListItemText(int index) const;
    QVariant GetListItemData(int index) const;
    void AddListItem(const QString& text, const QVariant& data = 0);
};
