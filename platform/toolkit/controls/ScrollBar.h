#pragma once

#include <QScrollBar>

// The horizontal scroll bar. Its position is a property of its own, held
// within 0 to 32767 and shown within the bar's range: a written position
// beyond the range is read back as written while the thumb stops at the end.
// positionChanged is raised only when the user moves the bar (arrows, page
// areas, the thumb while it is dragged) and the result differs from the old
// position; a write never raises it.
class ScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit ScrollBar(QWidget* parent = nullptr);

    int position() const { return m_position; }
    void setPosition(int position);
    // A move by the user to position, as a drag of the thumb makes it: held
    // within the range, and positionChanged raised only on a real change.
    void moveByUser(int position);

signals:
    void positionChanged();

private:
    void onAction(int action);

    int m_position = 0;
};
