// The skin's pictures as the real window shows them: each picture button
// shaped by the bitmap of its current picture, the pause button's shape
// changing with the pointer, the sky strips shown once, the program icon.
#include "platform/toolkit/Pictures.h"
#include "platform/toolkit/controls/Label.h"
#include "platform/toolkit/controls/MainWindow.h"
#include "platform/toolkit/controls/PictureBox.h"
#include "platform/toolkit/controls/PictureButton.h"
#include "tests/fakes/PlayerFixture.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

QByteArray resource(const QString& name)
{
    QFile file(":/skin/" + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QPoint inWindow(QWidget* control, QPoint at)
{
    return control->mapTo(control->window(), at);
}

bool isWhite(QRgb pixel)
{
    return (pixel & 0xFFFFFF) == 0xFFFFFF;
}

// Pixels of the button's rectangle where the shape or the drawing and the
// bitmap disagree: a pixel belongs to the shape exactly when the bitmap
// covers it and is not pure white, and there the button shows the bitmap's
// pixel.
int shapeMismatches(PictureButton* button, const QImage& bitmap)
{
    const QImage shown = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int mismatches = 0;
    for (int y = 0; y < button->height(); ++y) {
        for (int x = 0; x < button->width(); ++x) {
            const bool covered = bitmap.rect().contains(x, y) && !isWhite(bitmap.pixel(x, y));
            mismatches += button->shape().contains(QPoint(x, y)) != covered;
            mismatches += button->mask().contains(QPoint(x, y)) != covered;
            mismatches += covered && shown.pixel(x, y) != bitmap.pixel(x, y);
        }
    }
    return mismatches;
}

// White pixels that no path of white pixels joins to the picture's border:
// holes inside the motif.
std::vector<QPoint> enclosedWhite(const QImage& bitmap)
{
    const int w = bitmap.width(), h = bitmap.height();
    std::vector<char> outside(std::size_t(w) * h, 0);
    std::vector<QPoint> todo;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x == 0 || y == 0 || x == w - 1 || y == h - 1) && isWhite(bitmap.pixel(x, y))) {
                outside[y * w + x] = 1;
                todo.push_back({x, y});
            }
    while (!todo.empty()) {
        const QPoint p = todo.back();
        todo.pop_back();
        for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
            const QPoint q = p + d;
            if (bitmap.rect().contains(q) && !outside[q.y() * w + q.x()] && isWhite(bitmap.pixel(q))) {
                outside[q.y() * w + q.x()] = 1;
                todo.push_back(q);
            }
        }
    }
    std::vector<QPoint> holes;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (isWhite(bitmap.pixel(x, y)) && !outside[y * w + x])
                holes.push_back({x, y});
    return holes;
}

void enter(PictureButton* button)
{
    const QPointF at(button->width() / 2.0, button->height() / 2.0);
    QEnterEvent event(at, button->mapTo(button->window(), at), button->mapToGlobal(at));
    QApplication::sendEvent(button, &event);
}

// The pointer moves out of the button's rectangle, as the window sees it,
// then the window system's leave notice reaches the button.
void leave(PictureButton* button)
{
    QTest::mouseMove(button->window()->windowHandle(), button->mapTo(button->window(), QPoint(-3, -3)));
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(button, &event);
}

struct ButtonPictures {
    const char* control;
    const char* normal;
    const char* hover;
};

const ButtonPictures Buttons[] = {
    {"图形按钮_播放", "play_normal.ico", "play_hover.ico"},
    {"图形按钮_暂停", "pause_normal.ico", "pause_hover.ico"},
    {"图形按钮_继续", "resume_normal.ico", "resume_hover.ico"},
    {"图形按钮_上一首", "previous_normal.ico", "previous_hover.ico"},
    {"图形按钮_下一首", "next_normal.ico", "next_hover.ico"},
    {"图形按钮_静音", "mute_normal.ico", "mute_hover.ico"},
    {"图形按钮_退出", "exit_normal.ico", "exit_hover.ico"},
};

void PrintTo(const ButtonPictures& b, std::ostream* out)
{
    *out << b.control;
}

class ButtonShape : public ::testing::TestWithParam<ButtonPictures> {};

// Normal, then hover (the pressed picture is the hover one), then normal
// again: in each state the shape is its own picture's non-white pixels, and
// whatever of the rectangle the picture does not cover is outside.
TEST_P(ButtonShape, FollowsTheBitmapOfEachState)
{
    PlayerFixture f;
    auto* button = f.control<PictureButton>(GetParam().control);
    ASSERT_TRUE(button);
    const QImage normal = IconToBitmap(resource(GetParam().normal));
    const QImage hover = IconToBitmap(resource(GetParam().hover));
    ASSERT_FALSE(normal.isNull());
    ASSERT_FALSE(hover.isNull());
    ASSERT_NE(normal, hover);

    EXPECT_EQ(shapeMismatches(button, normal), 0) << "normal";
    enter(button);
    ASSERT_EQ(button->state(), PictureButton::State::Hover);
    EXPECT_EQ(shapeMismatches(button, hover), 0) << "hover";
    leave(button);
    ASSERT_EQ(button->state(), PictureButton::State::Normal);
    EXPECT_EQ(shapeMismatches(button, normal), 0) << "normal again";
}

INSTANTIATE_TEST_SUITE_P(Skin, ButtonShape, ::testing::ValuesIn(Buttons), [](const auto& info) {
    const std::string file = info.param.normal;
    return file.substr(0, file.find('_'));
});

// The next button is 21 x 21 with an 18 x 18 picture: its right and bottom
// strips are outside the shape, and a point there belongs to what lies
// beneath (the picture box, or its edge where the box's client area ends).
TEST(ButtonShape, TheNextButtonsUncoveredStripsBelongToWhatLiesBeneath)
{
    PlayerFixture f;
    auto* next = f.control<PictureButton>("图形按钮_下一首");
    ASSERT_TRUE(next);
    ASSERT_EQ(next->size(), QSize(21, 21));
    for (int i = 0; i < 21; ++i) {
        for (const QPoint at : {QPoint(18 + i % 3, i), QPoint(i, 18 + i % 3)}) {
            EXPECT_FALSE(next->shape().contains(at)) << at.x() << "," << at.y();
            EXPECT_NE(f.window()->childAt(inWindow(next, at)), next) << at.x() << "," << at.y();
        }
    }
}

struct PressCounter : QObject {
    int presses = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        presses += event->type() == QEvent::MouseButtonPress;
        return false;
    }
};

// With the pointer on it the pause button takes the shape of the red
// prohibition sign: the white inside the ring, blue disc a moment ago, now
// belongs to the picture box beneath; off it, the disc's shape comes back.
TEST(ButtonShape, PauseTakesTheProhibitionSignsShapeWhileThePointerIsOnIt)
{
    PlayerFixture f;
    auto* pause = f.control<PictureButton>("图形按钮_暂停");
    auto* box = f.control<PictureBox>("图片框1");
    ASSERT_TRUE(pause && box);
    const std::vector<QPoint> holes = enclosedWhite(IconToBitmap(resource("pause_hover.ico")));
    ASSERT_FALSE(holes.empty()) << "the ring encloses white";
    const QPoint hole = holes[holes.size() / 2];
    ASSERT_TRUE(pause->shape().contains(hole)) << "the normal disc covers it";
    EXPECT_EQ(f.window()->childAt(inWindow(pause, hole)), pause);

    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.window()));
    QTest::mouseMove(f.window()->windowHandle(), QPoint(1, 1));
    // Onto the ring's left edge, which both pictures cover.
    const QPoint ring(1, 9);
    ASSERT_TRUE(pause->shape().contains(ring));
    QTest::mouseMove(f.window()->windowHandle(), inWindow(pause, ring));
    ASSERT_EQ(pause->state(), PictureButton::State::Hover);
    EXPECT_TRUE(pause->shape().contains(ring));
    EXPECT_FALSE(pause->shape().contains(hole));
    EXPECT_EQ(f.window()->childAt(inWindow(pause, hole)), box->client());

    // On into the white inside the ring, still within the button's
    // rectangle: the button keeps its hover picture instead of flickering.
    QTest::mouseMove(f.window()->windowHandle(), inWindow(pause, hole));
    EXPECT_EQ(pause->state(), PictureButton::State::Hover);
    QTest::mouseMove(f.window()->windowHandle(), inWindow(pause, ring));
    EXPECT_EQ(pause->state(), PictureButton::State::Hover);

    QTest::mouseMove(f.window()->windowHandle(), QPoint(1, 1));
    EXPECT_EQ(pause->state(), PictureButton::State::Normal);
    EXPECT_TRUE(pause->shape().contains(hole));
}

// A button showing a picture with white inside its motif (the prohibition
// sign in every state): a click on that white reaches the widget beneath and
// clicks nothing; a click on the ring clicks.
TEST(ButtonShape, AWhitePixelInsideTheMotifIsAHole)
{
    QWidget beneath;
    beneath.resize(40, 40);
    auto* button = new PictureButton(&beneath);
    button->setGeometry(10, 10, 18, 18);
    const QImage sign = IconToBitmap(resource("pause_hover.ico"));
    button->setPictures(sign, sign, sign);
    beneath.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&beneath));
    const std::vector<QPoint> holes = enclosedWhite(sign);
    ASSERT_FALSE(holes.empty());

    QSignalSpy clicked(button, &PictureButton::clicked);
    PressCounter counter;
    beneath.installEventFilter(&counter);
    for (const QPoint hole : {holes.front(), holes[holes.size() / 2], holes.back()}) {
        EXPECT_EQ(beneath.childAt(hole + QPoint(10, 10)), nullptr) << hole.x() << "," << hole.y();
        QTest::mouseClick(beneath.windowHandle(), Qt::LeftButton, {}, hole + QPoint(10, 10));
    }
    EXPECT_EQ(counter.presses, 3);
    EXPECT_EQ(clicked.count(), 0);

    QTest::mouseClick(beneath.windowHandle(), Qt::LeftButton, {}, QPoint(1, 9) + QPoint(10, 10));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(counter.presses, 3);
}

// Each sky label shows the top-left part of its own strip, decoded from the
// file, exactly once: the strip is larger than the client area, so a second
// tile would have to start inside it.
TEST(SkyStrips, EachLabelShowsItsStripsTopLeftPartOnce)
{
    PlayerFixture f;
    const std::pair<const char*, const char*> labels[] = {{"标签3", "sky_upper.jpg"}, {"标签4", "sky_lower.jpg"}};
    for (const auto& [name, file] : labels) {
        SCOPED_TRACE(name);
        auto* label = f.control<Label>(name);
        ASSERT_TRUE(label);
        const QImage strip = DecodeJpeg(resource(file)).convertToFormat(QImage::Format_RGB32);
        const QRect client = label->contentsRect();
        ASSERT_LT(client.width(), strip.width());
        ASSERT_LT(client.height(), strip.height());
        const QImage shown = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int differing = 0;
        for (int y = client.top(); y <= client.bottom(); ++y)
            for (int x = client.left(); x <= client.right(); ++x)
                differing += shown.pixel(x, y) != strip.pixel(x - client.left(), y - client.top());
        EXPECT_EQ(differing, 0);
    }
}

TEST(ProgramIcon, IsTheWindowsIconInAllItsSizes)
{
    PlayerFixture f;
    const QIcon icon = f.window()->windowIcon();
    const QIcon fromFile = IconFromIco(resource("program.ico"));
    for (int size : {16, 32, 48, 64, 128}) {
        SCOPED_TRACE(size);
        const QImage shown = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(shown.size(), QSize(size, size));
        EXPECT_EQ(shown, fromFile.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32));
    }
}

} // namespace
