// What assistive programs read of the window's controls and what they can do
// with them, through Qt's accessibility interfaces (the same ones the AT-SPI
// bridge serves): roles and names, names that follow caption writes,
// the press action of the picture buttons and the Value interface of the
// bars as user actions.
#include "platform/toolkit/controls/Label.h"
#include "platform/toolkit/controls/ListBox.h"
#include "platform/toolkit/controls/PictureButton.h"
#include "platform/toolkit/controls/ScrollBar.h"
#include "platform/toolkit/controls/Slider.h"
#include "platform/toolkit/controls/TransparentLabel.h"
#include "tests/fakes/PlayerFixture.h"
#include "ui/MainWindowDefinition.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// The interface belongs to Qt and must not be deleted by the caller. A missing one is recorded
// with EXPECT, since ASSERT cannot be used in a function that returns a value.
QAccessibleInterface* accessible(QObject* control)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
    EXPECT_NE(iface, nullptr);
    return iface;
}

QAccessibleValueInterface* valueOf(QObject* control)
{
    QAccessibleValueInterface* value = accessible(control)->valueInterface();
    EXPECT_NE(value, nullptr);
    return value;
}

// The window with three songs listed through the folder dialog.
class Accessible : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The files stay empty, as the tests look only at paths, names and positions. Their first
        // letters fix the order in the list, so selection 1 is "b 夏.mp3".
        for (const char* name : {"a 春.mp3", "b 夏.mp3", "c 秋.mp3"}) {
            QFile file(QDir(songs.path()).filePath(QString::fromUtf8(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // The answer has to be queued before the folder is chosen, because the call takes it in
        // place of a user's choice.
        f.dialogs().folderAnswers << songs.path();
        f.player().ChooseSongFolder();
        // Volume calls made while the window was set up are dropped, so that tests count only
        // their own.
        f.media().volumeCalls.clear();
    }

    // Presses by action name, as an assistive program does, without any mouse event. A failed
    // ASSERT in here leaves only this helper; the calling test goes on.
    void press(const char* button)
    {
        QAccessibleInterface* iface = accessible(f.control<PictureButton>(button));
        ASSERT_TRUE(iface->actionInterface());
        ASSERT_TRUE(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }

    // Each test gets a fresh pair. Members are destroyed in reverse order, so the song folder is
    // removed before the player goes.
    PlayerFixture f;
    QTemporaryDir songs;
};

} // namespace

TEST_F(Accessible, EveryVisibleControlHasTheRoleAndNameOfItsKind)
{
    using K = ui::ControlKind;
    // A kind without an entry makes at() throw below, so a new kind of control fails the test
    // until its role is listed.
    const std::map<K, QAccessible::Role> roles = {
        {K::Label, QAccessible::StaticText},     {K::TransparentLabel, QAccessible::StaticText},
        {K::PictureButton, QAccessible::Button}, {K::ListBox, QAccessible::List},
        {K::HScrollBar, QAccessible::ScrollBar}, {K::Slider, QAccessible::Slider},
        {K::PictureBox, QAccessible::Pane}};
    int checked = 0;
    for (const ui::ControlDef& def : ui::Controls()) {
        if (def.kind == K::Timer || def.kind == K::MediaPlayer)
            continue;
        ++checked;
        QAccessibleInterface* iface = accessible(f.control<QWidget>(def.name));
        ASSERT_TRUE(iface) << def.name;
        EXPECT_EQ(iface->role(), roles.at(def.kind)) << def.name;
        const bool isLabel = def.kind == K::Label || def.kind == K::TransparentLabel;
        // A label is read out as its caption; other kinds need a separate name from the
        // definition, and a null one counts as empty. Only a picture box may stay without a name.
        const QString name = QString::fromUtf8(isLabel ? def.caption : def.accessibleName ? def.accessibleName : "");
        EXPECT_EQ(iface->text(QAccessible::Name), name) << def.name;
        if (!isLabel && def.kind != K::PictureBox) {
            EXPECT_FALSE(name.isEmpty()) << def.name << " must have a name to be told apart";
        }
    }
    // Guards against a loop that passes over controls unnoticed; adding or removing a visible
    // control means changing this number.
    EXPECT_EQ(checked, 25);
    // One name is spelled out, because the loop compares the controls only with the table they are
    // defined in.
    EXPECT_EQ(accessible(f.control<ScrollBar>("横向滚动条1"))->text(QAccessible::Name), "音量调节");
}

// The name-changed event that goes with each new name is checked on the
// desktop, over AT-SPI: Qt passes accessibility events on only while a
// bridge is active, and the offscreen platform has none.
TEST_F(Accessible, NamesFollowTheCaptionsTheHandlersWrite)
{
    f.list()->setSelection(1);
    press("图形按钮_播放");
    EXPECT_EQ(f.media().OpenPath(), QFile::encodeName(songs.filePath("b 夏.mp3")).toStdString())
        << "the press action plays the selected song";
    EXPECT_EQ(accessible(f.songLabel())->text(QAccessible::Name), "b 夏.mp3");
    press("图形按钮_下一首");
    EXPECT_EQ(accessible(f.songLabel())->text(QAccessible::Name), "c 秋.mp3");

    f.player().SelectListLoopMode();
    EXPECT_EQ(accessible(f.modeLabel())->text(QAccessible::Name), "列表循环模式:");

    auto* minus = f.control<Label>("标签1");
    minus->setCaption(QStringLiteral("减"));
    EXPECT_EQ(accessible(minus)->text(QAccessible::Name), "减");
}

// The press helper also asserts that the action is offered, so a disabled button must still list
// it while doing it raises nothing.
TEST_F(Accessible, PressActionRaisesClickedLikeAClickAndNothingWhileDisabled)
{
    auto* mute = f.control<PictureButton>("图形按钮_静音");
    QSignalSpy clicked(mute, &PictureButton::clicked);
    press("图形按钮_静音");
    EXPECT_EQ(clicked.count(), 1);
    mute->setEnabled(false);
    press("图形按钮_静音");
    EXPECT_EQ(clicked.count(), 1) << "a disabled button is not pressed";
}

TEST_F(Accessible, VolumeBarValueIsAUserMoveRaisedOnlyOnARealChange)
{
    QAccessibleValueInterface* volume = valueOf(f.volumeBar());
    EXPECT_EQ(volume->currentValue().toInt(), 100);
    EXPECT_EQ(volume->minimumValue().toInt(), 0);
    EXPECT_EQ(volume->maximumValue().toInt(), 100);

    // value set, position read back, volume applied (nothing: no change)
    const std::tuple<QVariant, int, int> cases[] = {
        {40, 40, 40},          {40.4, 40, -1},    {55.6, 56, 56},
        {250, 100, 100},       {-3, 0, 0},        {QVariant(QStringLiteral("abc")), 0, -1},
        {std::nan(""), 0, -1}, {1e300, 100, 100},
    };
    // The rows depend on their order, each starting from the position the last one left. 40.4
    // rounds to the 40 already set, so nothing is applied, while 55.6 becomes 56. 250 and -3 are
    // held to the range at 100 and 0. The text and the NaN leave the bar at 0.
    for (const auto& [value, position, applied] : cases) {
        f.media().volumeCalls.clear();
        volume->setCurrentValue(value);
        EXPECT_EQ(f.volumeBar()->position(), position) << value.toString().toStdString();
        if (applied < 0) {
            EXPECT_TRUE(f.media().volumeCalls.empty()) << value.toString().toStdString();
            continue;
        }
        ASSERT_FALSE(f.media().volumeCalls.empty()) << value.toString().toStdString();
        EXPECT_EQ(f.media().volumeCalls.back(), std::make_pair(applied, applied));
        // The settings are read straight after the value is set, so the volume has to be stored at
        // once, not at exit.
        EXPECT_TRUE(f.readIniText().contains(QStringLiteral("路径2=%1").arg(applied)))
            << value.toString().toStdString() << ": " << f.readIniText().toStdString();
    }
}

// The slider counts seconds and the engine milliseconds: 42 seeks to 42000, and 3000 ms later the
// tick moves the slider to 45.
TEST_F(Accessible, SliderValueSeeksAndHandlerWritesStaySilent)
{
    f.list()->setSelection(0);
    f.player().PlayCurrentSong();
    f.slider()->setMaximumPosition(180);
    QSignalSpy moved(f.slider(), &Slider::positionChanged);
    // Starting the song has already been recorded as a play, so seeks are counted from here.
    const size_t playsBefore = f.media().plays.size();

    valueOf(f.slider())->setCurrentValue(42);
    EXPECT_EQ(f.slider()->position(), 42);
    ASSERT_EQ(f.media().plays.size(), playsBefore + 1);
    EXPECT_EQ(f.media().plays.back(), 42000) << "a value set from outside seeks as a drag does";
    EXPECT_EQ(moved.count(), 1);

    f.media().advance(3000);
    f.player().OnTimerTick();
    EXPECT_EQ(valueOf(f.slider())->currentValue().toInt(), 45);
    EXPECT_EQ(moved.count(), 1) << "the tick's write raises nothing";
    // If the tick's own write counted as a user's move, every tick would seek the song again.
    EXPECT_EQ(f.media().plays.size(), playsBefore + 1);

    valueOf(f.slider())->setCurrentValue(500);
    EXPECT_EQ(f.media().plays.back(), 180000) << "held at the maximum";
}
