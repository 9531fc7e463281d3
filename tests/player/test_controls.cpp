// The event rules of the control kinds: what raises an event and what must
// not, on the controls of the real window.
#include "platform/toolkit/controls/Label.h"
#include "platform/toolkit/controls/ListBox.h"
#include "platform/toolkit/controls/MainWindow.h"
#include "platform/toolkit/controls/PictureBox.h"
#include "platform/toolkit/controls/PictureButton.h"
#include "platform/toolkit/controls/ScrollBar.h"
#include "platform/toolkit/controls/Slider.h"
#include "platform/toolkit/controls/Timer.h"
#include "platform/toolkit/controls/TransparentLabel.h"
#include "tests/fakes/PlayerFixture.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A point of the window, in the window's own coordinates, for a point of a control.
QPoint inWindow(QWidget* control, QPoint at)
{
    // Needed because childAt() and clicks sent to the window's handle take window coordinates,
    // while the tests choose their points inside a control.
    return control->mapTo(control->window(), at);
}

} // namespace

TEST(ListBoxRules, SelectionWritesClampAndOutsideTextIsEmpty)
{
    PlayerFixture f;
    ListBox* list = f.list();
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"})
        list->AddListItem(QString::fromUtf8(name));
    // Each pair is the index written and the index read back. Anything below -1 becomes -1, no
    // selection, and anything past the end becomes the last item: with three items, 3 and 99 both
    // read 2.
    const std::pair<int, int> writes[] = {{1, 1}, {-5, -1}, {0, 0}, {2, 2}, {3, 2}, {99, 2}, {-1, -1}};
    for (const auto& [written, read] : writes) {
        list->setSelection(written);
        EXPECT_EQ(list->selection(), read) << "wrote " << written;
    }
    EXPECT_EQ(list->GetListItemText(-1), "");
    EXPECT_EQ(list->GetListItemText(3), "");
    EXPECT_EQ(list->GetListItemText(2), "c.mp3");

    QWidget holder;
    // Create() returns a widget that has the list somewhere beneath it, so the list itself must be
    // looked up. The holder owns them both.
    auto* empty = ListBox::Create(&holder)->findChild<ListBox*>();
    empty->setSelection(0);
    EXPECT_EQ(empty->selection(), -1) << "an empty list has nothing to select";
}

TEST(ListBoxRules, AppendsInOrderWithoutSortingAndKeepsDuplicates)
{
    PlayerFixture f;
    // One sequence shows both rules: sorting would put a.mp3 first, and dropping duplicates would
    // leave two items.
    for (const char* name : {"b.mp3", "a.mp3", "b.mp3"})
        f.list()->AddListItem(QString::fromUtf8(name));
    EXPECT_EQ(f.items(), QStringList({"b.mp3", "a.mp3", "b.mp3"}));
}

TEST(ScrollBarRules, OnlyARealUserMoveRaisesPositionChanged)
{
    PlayerFixture f;
    ScrollBar* bar = f.volumeBar();
    QSignalSpy spy(bar, &ScrollBar::positionChanged);

    // triggerAction() below stands for the user's keys and clicks on the bar, setPosition() for a
    // write by the program. Only the first kind may reach the spy.
    bar->setPosition(40);
    EXPECT_EQ(spy.count(), 0) << "a write raises nothing";

    bar->setPosition(100);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(spy.count(), 0) << "the right arrow at 100 changes nothing";

    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(bar->position(), 99);

    // A page is 5 here, so 99 goes to 94 in one event.
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(bar->position(), 94);

    bar->setPosition(0);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(spy.count(), 2) << "the left arrow at 0 changes nothing";
}

// The bar keeps two numbers apart: position() gives back what was written, even past the end,
// while Qt's value() is held to the range of 0 to 100. The written number has a limit of its own,
// 32767, so 40000 reads back as that.
TEST(ScrollBarRules, APositionBeyondTheRangeReadsBackAsWritten)
{
    PlayerFixture f;
    ScrollBar* bar = f.volumeBar();
    bar->setPosition(250);
    EXPECT_EQ(bar->position(), 250);
    EXPECT_EQ(bar->value(), 100) << "the thumb stops at the end of the bar";
    bar->setPosition(40000);
    EXPECT_EQ(bar->position(), 32767);
}

TEST(ScrollBarRules, EveryStepOfADragRaisesOnce)
{
    PlayerFixture f;
    ScrollBar* bar = f.volumeBar();
    bar->setPosition(50);
    QSignalSpy spy(bar, &ScrollBar::positionChanged);
    QList<int> seen;
    QObject::connect(bar, &ScrollBar::positionChanged, [&] { seen << bar->position(); });
    // With the thumb held down, each setSliderPosition() is one step of the drag. The second 52
    // changes nothing and is not raised, and neither is the release, unlike the Slider, which
    // raises once more there.
    bar->setSliderDown(true);
    for (int p : {52, 52, 55, 60})
        bar->setSliderPosition(p);
    bar->setSliderDown(false);
    EXPECT_EQ(seen, QList<int>({52, 55, 60}));
}

TEST(SliderRules, LeftButtonDownComesBeforeTheSliderMoves)
{
    // A slider of its own: the window's is bound to the player's handler.
    Slider own;
    Slider* slider = &own;
    slider->resize(288, 32);
    slider->setRange(1, 100);
    slider->setMaximumPosition(100);
    slider->setMinimumPosition(1);
    slider->setPageStep(1);
    slider->setPosition(1);
    // Starts at a value the slider cannot hold, so a signal that never comes fails the check
    // instead of passing as the old position.
    int positionAtPress = -1;
    QList<int> pressArgs;
    QObject::connect(slider, &Slider::leftButtonDown, [&](int x, int y, int keys) {
        positionAtPress = slider->position();
        pressArgs = {x, y, keys};
    });
    QSignalSpy changed(slider, &Slider::positionChanged);
    QTest::mousePress(slider, Qt::LeftButton, Qt::ShiftModifier, QPoint(200, 16));
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::ShiftModifier, QPoint(200, 16));
    EXPECT_EQ(positionAtPress, 1);
    // The signal carries the point of the press and a number for the keys held, which is 2 for
    // Shift.
    EXPECT_EQ(pressArgs, QList<int>({200, 16, 2}));
    // Only a lower bound, since how far a click on the channel moves the thumb is left to the
    // widget and its style. A single page step of 1 would already take it from 1 to 2.
    EXPECT_GE(changed.count(), 1) << "the click on the channel moved the thumb";
    EXPECT_GT(slider->position(), 1);
}

TEST(SliderRules, UserNoticesRaiseAndWritesDoNot)
{
    PlayerFixture f;
    Slider* slider = f.slider();
    QSignalSpy spy(slider, &Slider::positionChanged);
    slider->setMaximumPosition(200);
    slider->setPosition(50);
    EXPECT_EQ(spy.count(), 0) << "writes raise nothing";

    QList<int> seen;
    QObject::connect(slider, &Slider::positionChanged, [&] { seen << slider->position(); });
    // From 50 the single step gives 51 and the jump gives 200. The last step cannot move past 200
    // but is still raised, where the ScrollBar would stay silent. The handler reads position()
    // itself, so the new value must be stored before the signal goes out.
    slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    slider->triggerAction(QAbstractSlider::SliderToMaximum);
    slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(seen, QList<int>({51, 200, 200})) << "raised after the position is stored, also when unchanged";

    // A drag: every step, then once more at the release.
    seen.clear();
    // Two steps and a release give three events, the last one repeating 130. A handler must
    // therefore bear being called twice with the same position.
    slider->setSliderDown(true);
    slider->setSliderPosition(120);
    slider->setSliderPosition(130);
    slider->setSliderDown(false);
    EXPECT_EQ(seen, QList<int>({120, 130, 130}));
}

TEST(SliderRules, RangeAndPositionAreHeldWithinTheirLimits)
{
    PlayerFixture f;
    Slider* slider = f.slider();
    slider->setMaximumPosition(50000);
    EXPECT_EQ(slider->maximumPosition(), 32767);
    slider->setMaximumPosition(200);
    slider->setPosition(0);
    EXPECT_EQ(slider->position(), 1) << "the minimum stays 1";
    slider->setPosition(500);
    EXPECT_EQ(slider->position(), 200);
    // A maximum below the minimum of 1 wins: the slider then holds 0, its only position. The
    // minimum is remembered, not overwritten, so a maximum of 10 brings 1 back, both in
    // minimumPosition() and in Qt's own minimum().
    slider->setMaximumPosition(0);
    slider->setPosition(0);
    EXPECT_EQ(slider->position(), 0);
    slider->setMaximumPosition(10);
    EXPECT_EQ(slider->minimumPosition(), 1);
    EXPECT_EQ(slider->minimum(), 1) << "the minimum comes back with the maximum";
}

TEST(PictureButtonRules, ClickedOnlyWhenReleasedInside)
{
    PlayerFixture f;
    auto* play = f.control<PictureButton>("图形按钮_播放");
    ASSERT_TRUE(play);
    QSignalSpy clicked(play, &PictureButton::clicked);
    const QPoint centre(12, 12);
    // A point on a white pixel would lie outside the button's shape, and the presses below would
    // then prove nothing.
    ASSERT_TRUE(play->shape().contains(centre));

    QTest::mousePress(play, Qt::LeftButton, {}, centre);
    EXPECT_EQ(play->state(), PictureButton::State::Pressed);
    // Dragged out before the release; the button must go back to Normal even though no click
    // follows.
    QTest::mouseMove(play, QPoint(60, 60));
    QTest::mouseRelease(play, Qt::LeftButton, {}, QPoint(60, 60));
    EXPECT_EQ(clicked.count(), 0) << "released outside: no click";
    EXPECT_EQ(play->state(), PictureButton::State::Normal);

    QTest::mouseClick(play, Qt::LeftButton, {}, centre);
    EXPECT_EQ(clicked.count(), 1);

    QTest::mouseClick(play, Qt::RightButton, {}, centre);
    EXPECT_EQ(clicked.count(), 1) << "only the left button clicks";
}

TEST(PictureButtonRules, TheShapeIsThePictureLessItsWhitePixels)
{
    // White everywhere but three pixels, so each pixel of the expected shape is known. One of them
    // is off white by a single step in red, which shows that only exact white is left out.
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::white);
    picture.setPixel(1, 0, qRgb(0, 0, 255));
    picture.setPixel(2, 0, qRgb(254, 255, 255)); // near-white is part of the shape
    picture.setPixel(0, 2, qRgb(0, 0, 0));
    const QRegion shape = PictureButton::shapeOf(picture);
    EXPECT_TRUE(shape.contains(QPoint(1, 0)));
    EXPECT_TRUE(shape.contains(QPoint(2, 0)));
    EXPECT_TRUE(shape.contains(QPoint(0, 2)));
    EXPECT_FALSE(shape.contains(QPoint(0, 0)));
    EXPECT_FALSE(shape.contains(QPoint(3, 1)));
    // Columns 0 to 2 and rows 0 to 2 hold the coloured pixels, hence 3 by 3; the all-white fourth
    // column adds nothing.
    EXPECT_EQ(shape.boundingRect(), QRect(0, 0, 3, 3));
}

TEST(PictureButtonRules, APressOnAWhitePixelReachesTheControlBeneath)
{
    PlayerFixture f;
    auto* next = f.control<PictureButton>("图形按钮_下一首");
    auto* box = f.control<PictureBox>("图片框1");
    ASSERT_TRUE(next && box);
    QSignalSpy clicked(next, &PictureButton::clicked);

    // The corner of the 21 x 21 button outside its 18 x 18 picture, and a
    // white corner of the picture itself, both belong to what lies beneath.
    for (QPoint at : {QPoint(20, 10), QPoint(0, 0)}) {
        ASSERT_FALSE(next->shape().contains(at));
        EXPECT_EQ(f.window()->childAt(inWindow(next, at)), box->client()) << at.x() << "," << at.y();
        // Sent to the window's handle and not to the button, so that Qt picks the receiver by the
        // shape. A click given straight to the widget would skip that choice.
        QTest::mouseClick(f.window()->windowHandle(), Qt::LeftButton, {}, inWindow(next, at));
    }
    EXPECT_EQ(clicked.count(), 0);

    // The middle of the bounding rectangle may itself be a white pixel, so it is checked against
    // the shape before it is used.
    const QPoint inside = next->shape().boundingRect().center();
    ASSERT_TRUE(next->shape().contains(inside));
    EXPECT_EQ(f.window()->childAt(inWindow(next, inside)), next);
    QTest::mouseClick(f.window()->windowHandle(), Qt::LeftButton, {}, inWindow(next, inside));
    EXPECT_EQ(clicked.count(), 1);
}

TEST(LabelRules, FeedbackRunsItsHandlerBeforeReturning)
{
    PlayerFixture f;
    auto* label = f.control<Label>("标签1");
    ASSERT_TRUE(label);
    QList<int> got;
    QObject::connect(label, &Label::feedback, [&](int a, int b) { got = {a, b}; });
    // No event loop runs between this call and the check, so a queued delivery would leave the
    // list empty.
    label->RaiseFeedback(7, -3);
    EXPECT_EQ(got, QList<int>({7, -3}));
}

TEST(LabelRules, ASkyStripShowsOnceFromItsTopLeftCorner)
{
    PlayerFixture f;
    for (const char* name : {"标签3", "标签4"}) {
        auto* label = f.control<Label>(name);
        ASSERT_TRUE(label);
        // Both images are brought to one format, so that pixels differ only by colour and not by
        // how alpha is stored.
        const QImage shown = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage picture = label->picture().convertToFormat(QImage::Format_RGB32);
        const QRect client = label->contentsRect();
        // The picture has to be larger than the client both ways; with equal sizes a centred or
        // stretched picture would look the same as one set at the top left corner.
        ASSERT_GT(picture.width(), client.width()) << name;
        ASSERT_GT(picture.height(), client.height()) << name;
        // Every client pixel is the picture's pixel at the same offset.
        int differing = 0;
        for (int y = client.top(); y <= client.bottom(); ++y)
            for (int x = client.left(); x <= client.right(); ++x)
                differing += shown.pixel(x, y) != picture.pixel(x - client.left(), y - client.top());
        EXPECT_EQ(differing, 0) << name;
    }
}

TEST(TransparentLabelRules, DrawsOnlyItsCaptionAndLeavesNoTrace)
{
    PlayerFixture f;
    TransparentLabel* song = f.songLabel();
    QWidget* client = f.window()->clientArea();
    const QRect area = song->geometry();
    // Taken from the client area, not from the label, so that the background showing through
    // belongs to the image. It also has to be the look without a caption, since the last grab,
    // with the caption empty, is compared with it.
    const QImage before = client->grab(area).toImage();
    song->setCaption(QStringLiteral("一首很长的歌曲名称.mp3"));
    const QImage with = client->grab(area).toImage();
    EXPECT_NE(with, before) << "the caption is drawn";
    song->setCaption(QString());
    EXPECT_EQ(client->grab(area).toImage(), before) << "no trace of the old caption";
    EXPECT_TRUE(song->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(TimerRules, TicksWhileTheIntervalIsAboveZeroAndTheSameValueDoesNotRestart)
{
    PlayerFixture f;
    Timer* timer = f.timer();
    QSignalSpy ticks(timer, &Timer::tick);
    timer->setInterval(600);
    EXPECT_TRUE(timer->isTicking());
    QTest::qWait(300);
    // Written about 300 ms in, with a wait of at most 500 ms after it, so until about 800 ms. The
    // first timing ticks at 600 and is caught; a restarted one would tick at 900 and be missed.
    timer->setInterval(600); // a restart would put the first tick 600 ms from here
    EXPECT_TRUE(ticks.wait(500)) << "the first tick comes 600 ms after the first write";
    timer->setInterval(0);
    EXPECT_FALSE(timer->isTicking());
}
