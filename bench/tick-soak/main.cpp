// Plays the first song of a folder in the player's real window with the real
// engine and calls the timer's tick by hand, for bench/player:
//
//   qy-tick-soak SETTINGS-FILE TICKS REPORT-EVERY [QUIET-SECONDS]
//
// The settings file names the song folder. After PlayCurrentSong the window's
// own timer is stopped, so the only ticks are the TICKS called here, one for
// each second of audio the engine has played (on SDL's disk driver that is
// far faster than real time; on a sound server it is real time). Events are
// processed between ticks, as the program's event loop would.
//
// Prints "start" and then every REPORT-EVERY ticks a line with the resident
// memory and the bytes the heap holds in use. With QUIET-SECONDS, the same
// number of seconds of playback first passes with events processed and no
// tick, so that a trace can tell what the ticks add; the stretches are
// marked by lines "mark quiet-begin", "mark quiet-end", "mark ticks-begin"
// and "mark ticks-end".
#include "bench/ResidentMemory.h"
#include "app/PlayerApp.h"
#include "platform/media/MediaPlaybackService.h"
#include "platform/toolkit/controls/ListBox.h"
#include "platform/toolkit/controls/MediaControl.h"
#include "platform/toolkit/controls/Timer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Bytes handed out by malloc and not yet freed, over every arena.
long heapInUseKiB()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
}

void say(const char* format, auto... values)
{
    std::printf(format, values...);
    std::fflush(stdout);
}

void report(const char* what, int tick, MediaPlaybackService& media)
{
    say("%s tick=%d position_s=%d rss_kib=%ld heap_kib=%ld\n", what, tick, media.GetPosition() / 1000, residentKiB(),
        heapInUseKiB());
}

// Processes events until the engine has played to atMs, or for at most
// three seconds when it does not get there.
void playUntil(MediaPlaybackService& media, int atMs)
{
    QElapsedTimer clock;
    clock.start();
    while (media.GetPosition() < atMs && clock.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::msleep(1);
    }
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qingyou-player"));
    QApplication::setQuitOnLastWindowClosed(false);
    if (argc < 4) {
        say("usage: qy-tick-soak SETTINGS-FILE TICKS REPORT-EVERY [QUIET-SECONDS]\n");
        return 2;
    }
    const QString settings = QString::fromLocal8Bit(argv[1]);
    const int ticks = std::atoi(argv[2]);
    const int every = std::max(1, std::atoi(argv[3]));
    const int quiet = argc > 4 ? std::atoi(argv[4]) : 0;

    PlayerApp::Options options = PlayerApp::systemOptions();
    options.settingsFile = [settings] { return settings; };
    PlayerApp player(std::move(options));
    if (!player.build()) {
        say("build-failed %s\n", player.error().toUtf8().constData());
        return 1;
    }
    player.start();
    auto* list = player.built().control<ListBox>(QStringLiteral("列表框1"));
    if (list->GetListItemCount() < 1) {
        say("no song listed from the folder in %s\n", argv[1]);
        return 1;
    }
    list->setSelection(0);
    player.player().PlayCurrentSong();
    player.built().control<Timer>(QStringLiteral("时钟1"))->setInterval(0);
    MediaPlaybackService& media = player.built().control<MediaControl>(QStringLiteral("媒体播放1"))->service();
    if (media.GetLength() <= 0) {
        say("the song did not open\n");
        return 1;
    }

    playUntil(media, 1);
    int at = media.GetPosition();
    if (quiet > 0) {
        say("mark quiet-begin\n");
        for (int i = 0; i < quiet; ++i)
            playUntil(media, at += 1000);
        say("mark quiet-end\n");
    }
    report("start", 0, media);
    say("mark ticks-begin\n");
    for (int tick = 1; tick <= ticks; ++tick) {
        playUntil(media, at += 1000);
        player.player().OnTimerTick();
        if (tick % every == 0)
            report("ticks", tick, media);
    }
    say("mark ticks-end\n");
    say("length_s=%d paused=%d\n", media.GetLength() / 1000, media.IsPaused() ? 1 : 0);
    return 0;
}
