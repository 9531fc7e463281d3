#pragma once

#include <QFrame>

// A container with a sunken edge and a white background. Its children are
// placed in and clipped by its client area, the part inside the edge.
class PictureBox : public QFrame {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);

    // The parent of the box's child controls.
    QWidget* client() const { return m_client; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_client;
};
