#pragma once

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <QWindow>

// A push button drawn from pictures: normal, hover and pressed (the disabled
// picture is never used by this player). Its shape is the set of pixels of
// the picture now shown that are not exactly the key colour, white; outside
// it the button is neither drawn nor hit, so a press there reaches whatever
// lies beneath.
class PictureButton : public QWidget {
    Q_OBJECT
public:
    ~PictureButton() override;

    enum class State { Normal, Hover, Pressed };

    explicit PictureButton(QWidget* parent = nullptr);

    void setPictures(const QImage& normal, const QImage& hover, const QImage& pressed);
    State state() const { return m_state; }
    // The shape for the picture now shown, in the button's coordinates.
    QRegion shape() const { return m_shape; }
    const QImage& currentPicture() const;

    // The pixels of a bitmap that are not exactly white.
    static QRegion shapeOf(const QImage& bitmap);

    // Raises clicked as a completed click does, for a press that comes from
    // elsewhere than the mouse (an assistive program); nothing while disabled.
    void click();

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setState(State state);
    void watchPointer(bool on);
    bool eventFilter(QObject* watched, QEvent* event) override;

    QImage m_normal;
    QImage m_hover;
    QImage m_pressed;
    QRegion m_shape;
    State m_state = State::Normal;
    bool m_leftHeld = false;
    QPointer<QWindow> m_watched;
};
