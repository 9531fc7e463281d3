#pragma once

#include <QString>
#include <QWidget>

// A label that draws only its caption: whatever lies beneath it shows
// through. It takes no mouse input, so it never hides a control beneath it.
class TransparentLabel : public QWidget {
    Q_OBJECT
public:
    explicit TransparentLabel(QWidget* parent = nullptr);

    QString caption() const { return m_caption; }
    // Repaints the covered area first, so no trace of the old caption stays.
    void setCaption(const QString& caption);
    void setAlignment(Qt::Alignment horizontal);
    Qt::Alignment alignment() const { return m_alignment; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_caption;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};
