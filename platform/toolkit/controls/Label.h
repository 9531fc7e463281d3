#pragma once

#include "platform/toolkit/FeedbackReceiver.h"

#include <QFrame>
#include <QImage>
#include <QString>

// A label: its background (a picture tiled from the top-left corner of the
// client area, else the system's face colour), its caption on top, and the
// feedback event, raised at once when a notice is sent to it.
class Label : public QFrame, public FeedbackReceiver {
    Q_OBJECT
public:
    explicit Label(QWidget* parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);
    void setAlignment(Qt::Alignment horizontal);
    void setPicture(const QImage& picture);
    QImage picture() const { return m_picture; }

    // Runs the feedback handler before returning.
    void RaiseFeedback(int first, int second) override;

signals:
    void feedback(int first, int second);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_caption;
    QImage m_picture;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};
