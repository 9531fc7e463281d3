// Hotkeys, the tray icon, showing and hiding the window and the help boxes,
// on the real window with fake hotkeys and dialogs.
#include "platform/toolkit/controls/Label.h"
#include "platform/toolkit/controls/ListBox.h"
#include "platform/toolkit/controls/MainWindow.h"
#include "platform/toolkit/controls/TransparentLabel.h"
#include "tests/fakes/PlayerFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

// Drives the real main window through PlayerFixture, whose fakes record what the player asks of
// hotkeys, dialogs and media. Most tests take a fixture that has already started the player; the
// one built with false prepares a failure first and then calls start itself. Each test then calls
// a handler or presses a fake key and reads the result back from the window, the list or the
// records. A fresh fixture per test keeps selection, visibility and boxes from carrying over.
TEST(Shell, HotkeysAreRegisteredInOrderWithTheWindowAndTheLabel)
{
    PlayerFixture f;
    const auto& r = f.hotkeys().registrations;
    ASSERT_EQ(r.size(), 3u);
    // Key codes of C, X and Z, the letters the help box lists with Alt.
    const int codes[] = {0x43, 0x58, 0x5A};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r[i].keyCode, codes[i]);
        EXPECT_EQ(r[i].keys, 4) << "Alt alone";
        EXPECT_EQ(r[i].owner, f.window());
        // The cast yields the label's FeedbackReceiver base, so both sides compare as the same
        // pointer type. Feedback goes to this label although the window is the owner.
        EXPECT_EQ(r[i].receiver, static_cast<FeedbackReceiver*>(f.control<Label>("标签2")));
    }
    // Ids count up from 33001 in registration order: C, then X, then Z.
    EXPECT_EQ(f.player().HotkeyIdMinimise, 33001);
    EXPECT_EQ(f.player().HotkeyIdNext, 33002);
    EXPECT_EQ(f.player().HotkeyIdPrevious, 33003);
}

TEST(Shell, HotkeyPressesStepThroughTheListAndToggleTheWindow)
{
    PlayerFixture f;
    for (const char* name : {"a.mp3", "b.mp3"})
        f.list()->AddListItem(QString::fromUtf8(name), QVariant::fromValue(SongItem{"/songs", name}));
    // Nothing is selected yet, so the first step forward lands on row 0; the next goes to row 1,
    // and Z returns to row 0.
    ASSERT_TRUE(f.hotkeys().press(0x58));
    EXPECT_EQ(f.list()->selection(), 0);
    EXPECT_EQ(f.songLabel()->caption(), "a.mp3");
    EXPECT_EQ(f.media().OpenPath(), "/songs/a.mp3");
    f.hotkeys().press(0x58);
    EXPECT_EQ(f.songLabel()->caption(), "b.mp3");
    f.hotkeys().press(0x5A);
    EXPECT_EQ(f.songLabel()->caption(), "a.mp3");

    f.hotkeys().press(0x43);
    EXPECT_FALSE(f.window()->isVisible());
    f.hotkeys().press(0x58);
    EXPECT_EQ(f.songLabel()->caption(), "b.mp3") << "the label changes while hidden";
    f.hotkeys().press(0x43);
    EXPECT_TRUE(f.window()->isVisible());
}

TEST(Shell, AFailedRegistrationIsZeroAndAnUnknownIdDoesNothing)
{
    PlayerFixture f(false);
    // Must be set before start, which is when the keys are registered.
    f.hotkeys().failingKeyCodes = {0x58};
    f.app().start();
    EXPECT_EQ(f.player().HotkeyIdNext, 0);
    // Z is registered after X, so the failure in the middle must not stop the rest.
    EXPECT_NE(f.player().HotkeyIdPrevious, 0);
    // With a song in the list, an id wrongly taken for the next key would move the selection away
    // from -1.
    f.list()->AddListItem("a.mp3", QVariant::fromValue(SongItem{"/songs", "a.mp3"}));
    f.player().OnHotkeyFeedback(12345, 0);
    EXPECT_EQ(f.list()->selection(), -1);
    EXPECT_TRUE(f.window()->isVisible());
}

TEST(Shell, OnlyALeftReleaseOnTheTrayIconToggles)
{
    PlayerFixture f;
    f.player().OnTrayIconEvent(3);
    f.player().OnTrayIconEvent(2);
    EXPECT_TRUE(f.window()->isVisible());
    f.player().OnTrayIconEvent(1);
    EXPECT_FALSE(f.window()->isVisible());
    // A double click: two releases and the double-click notice.
    f.player().OnTrayIconEvent(1);
    f.player().OnTrayIconEvent(2);
    f.player().OnTrayIconEvent(1);
    // From hidden, the first release shows the window, code 2 changes nothing and the second
    // release hides it again.
    EXPECT_FALSE(f.window()->isVisible());
}

TEST(Shell, ShowingAHiddenWindowCentresIt)
{
    PlayerFixture f;
    // Off centre first, so the final check cannot pass on the old position.
    f.window()->move(10, 10);
    f.player().ToggleMainWindow();
    EXPECT_FALSE(f.window()->isVisible());
    EXPECT_EQ(f.window()->state(), MainWindow::WindowState::Normal) << "hidden, not minimised";
    f.player().ToggleMainWindow();
    EXPECT_TRUE(f.window()->isVisible());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect frame = f.window()->frameGeometry();
    // Integer halving drops the odd pixel: 398 and 399 both give 199.
    EXPECT_EQ(frame.center().x() / 2, screen.center().x() / 2) << "centred, give or take a pixel";
    EXPECT_EQ(frame.center().y() / 2, screen.center().y() / 2);
}

TEST(Shell, AMinimisedWindowStaysOnTheTaskbarWithoutATrayThatCanBeSeen)
{
    // The offscreen platform has no notification area.
    PlayerFixture f;
    ASSERT_FALSE(f.window()->trayCanBeSeen());
    f.window()->setState(MainWindow::WindowState::Minimised);
    f.player().HideWhenMinimised();
    EXPECT_TRUE(f.window()->isVisible());
}

TEST(Shell, HelpBoxes)
{
    PlayerFixture f;
    f.player().ShowHotkeyHelp();
    f.player().ShowAbout();
    ASSERT_EQ(f.dialogs().boxes.size(), 2u);
    EXPECT_EQ(f.dialogs().boxes[0].text, "Alt+c=最小化\nAlt+x=下一首\nAlt+z=上一首");
    EXPECT_EQ(f.dialogs().boxes[0].caption, "说明：");
    EXPECT_EQ(f.dialogs().boxes[0].flags, 0);
    EXPECT_EQ(f.dialogs().boxes[1].caption, "说明：");
    EXPECT_TRUE(f.dialogs().boxes[1].text.contains("青柚MP3播放器"));
    EXPECT_TRUE(f.dialogs().boxes[1].text.contains("1.0.0.0"));
}

TEST(Shell, ExitRemovesTheTrayIconAndDestroysTheWindow)
{
    PlayerFixture f;
    // QPointer turns null when the window is destroyed, so it can still be tested afterwards.
    QPointer<MainWindow> window = f.window();
    ASSERT_TRUE(window->hasTrayIcon()) << "the icon was added at start";
    f.player().ExitPlayer();
    EXPECT_FALSE(window->hasTrayIcon());
    EXPECT_TRUE(window) << "destroyed after the handler returns, not during it";
    // Runs the pending deferred deletion at once, as no event loop is running here to do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
}

// The tray icon, the media controls and the commands wait for the window's
// first picture: its signal comes once, after that picture, and not again
// when the window is drawn once more or the one second fallback passes.
TEST(Shell, TheFirstPictureIsToldOnceAndTheTrayIconFollowsIt)
{
    PlayerFixture f;
    int told = 0;
    QObject::connect(f.window(), &MainWindow::firstFrameDrawn, [&] {
        ++told;
        // Checked inside the handler, so the icon must be there when the signal arrives, not
        // merely later.
        EXPECT_TRUE(f.window()->hasTrayIcon());
    });
    // Bounds the wait: a signal that never comes fails the count below instead of hanging.
    QDeadlineTimer deadline(3000);
    while (told == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(told, 1);
    f.window()->update();
    // Outlasts the one second fallback by 300 ms, and runs in full because it looks for the
    // absence of a second signal.
    QDeadlineTimer later(1300);
    while (!later.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(told, 1);
}
