#pragma once

#include <QSlider>

// The horizontal trackbar. leftButtonDown [x, y, key state] is raised before
// the slider itself handles a press; positionChanged for every scroll notice
// of the user (keys, clicks on the channel, every step of a thumb drag and
// once more when the thumb is released), after the new position is stored,
// even when it did not change. Every left click ends in one notice: a page
// step toward the pointer on the channel, the position at the release on
// the thumb. Writes by the program raise nothing. The position and the
// range are held within 0 to 32767; reading the position
// gives it within the range.
class Slider : public QSlider {
    Q_OBJECT
public:
    explicit Slider(QWidget* parent = nullptr);

    int position() const { return value(); }
    void setPosition(int position);
    int maximumPosition() const { return maximum(); }
    void setMaximumPosition(int maximum);
    int minimumPosition() const { return m_minimum; }
    void setMinimumPosition(int minimum);
    // A move by the user to position, as a drag of the thumb makes it: the
    // position is stored within the range and positionChanged is raised.
    void moveByUser(int position);

    // Key-state codes of leftButtonDown: the sum of 1 Ctrl, 2 Shift, 4 Alt.
    static int keyState(Qt::KeyboardModifiers modifiers);

signals:
    void leftButtonDown(int x, int y, int keys);
    void positionChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void applyRange();
    void onAction(int action);

    int m_minimum = 0;
    int m_maximum = 0;
    int m_pressActions = 0; // actions raised while the last press was handled
};
