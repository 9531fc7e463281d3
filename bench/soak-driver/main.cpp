// Drives the player's real window and engine for bench/soak:
//
//   qy-soak ring SETTINGS-FILE ROUNDS
//   qy-soak presses SETTINGS-FILE PRESSES
//
// The settings file names the song folder. ring: selects 列表循环模式,
// plays the first song and lets the list loop go round ROUNDS times,
// checking that the engine opens every song of the list once a round, in
// order. presses: plays the first song and clicks 暂停 and 继续 PRESSES times
// each, then presses the progress slider PRESSES times at spread places,
// checking the paused state after each click and that a paused position
// holds. Both print a row with the
// resident memory, the open file descriptors and the threads at the start
// and after each round or each kind of press, and end with "ok" or
// "FAIL: why" (exit code 1).
//
// The window's own timer is stopped and its tick is called here as soon as
// the engine has played to the whole second the timer would next see, so on
// SDL's disk driver without delay the run goes far faster than real time.
// Events are processed between ticks and presses, as the event loop would.
#include "bench/ResidentMemory.h"
#include "app/PlayerApp.h"
#include "platform/media/MediaPlaybackService.h"
#include "platform/toolkit/controls/ListBox.h"
#include "platform/toolkit/controls/MediaControl.h"
#include "platform/toolkit/controls/PictureButton.h"
#include "platform/toolkit/controls/Slider.h"
#include "platform/toolkit/controls/Timer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The real engine, with the path of every Open kept, so the run can tell
// which song the player asked for.
class RecordingService : public MediaPlaybackService {
public:
    RecordingService(std::unique_ptr<MediaPlaybackService> inner, std::vector<std::string>& opened)
        : m_inner(std::move(inner))
        , m_opened(opened)
    {
    }
    bool Open(const std::string& path) override
    {
        m_opened.push_back(path);
        return m_inner->Open(path);
    }
    bool Play(int startMs) override { return m_inner->Play(startMs); }
    int GetPosition() override { return m_inner->GetPosition(); }
    int GetLength() override { return m_inner->GetLength(); }
    bool TogglePause() override { return m_inner->TogglePause(); }
    bool SetVolume(int left, int right) override { return m_inner->SetVolume(left, right); }
    bool GetVolume(int& left, int& right) override { return m_inner->GetVolume(left, right); }
    bool IsPaused() const override { return m_inner->IsPaused(); }
    const std::string& OpenPath() const override { return m_inner->OpenPath(); }

private:
    std::unique_ptr<MediaPlaybackService> m_inner;
    std::vector<std::string>& m_opened;
};

int openDescriptors()
{
    return int(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

int threads()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::atoi(line.c_str() + 8);
    return -1;
}

// Processes events until the open descriptors and threads have held still
// for a second (at most 30 s), so that what the engine hands to other
// threads to close (old audio devices) is closed before a row is taken;
// else a row would count work in flight.
void settle()
{
    QElapsedTimer clock, still;
    clock.start();
    still.start();
    int fds = openDescriptors(), count = threads();
    while (still.elapsed() < 1000 && clock.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
        if (openDescriptors() != fds || threads() != count) {
            fds = openDescriptors();
            count = threads();
            still.restart();
        }
    }
}

void row(const char* what, int step)
{
    std::printf("%-8s %6d rss_kib=%ld fds=%d threads=%d\n", what, step, residentKiB(), openDescriptors(), threads());
    std::fflush(stdout);
}

[[noreturn]] void fail(const std::string& why)
{
    std::printf("FAIL: %s\n", why.c_str());
    std::exit(1);
}

// Processes events until the engine has played to atMs or ended; false
// when it gets nowhere for five seconds.
bool playTo(MediaPlaybackService& media, int atMs)
{
    QElapsedTimer clock;
    clock.start();
    int last = media.GetPosition();
    while (media.GetPosition() < atMs && media.GetPosition() != media.GetLength()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(200);
        if (media.GetPosition() != last) {
            last = media.GetPosition();
            clock.restart();
        } else if (clock.elapsed() > 5000) {
            return false;
        }
    }
    QCoreApplication::processEvents();
    return true;
}

struct Run {
    std::vector<std::string> opened;
    std::unique_ptr<PlayerApp> app;
    ListBox* list = nullptr;
    MediaPlaybackService* media = nullptr;
};

void startPlayer(Run& run, const QString& settings)
{
    PlayerApp::Options options = PlayerApp::systemOptions();
    options.settingsFile = [settings] { return settings; };
    auto makeEngine = options.makeMediaService;
    options.makeMediaService = [&run, makeEngine] {
        return std::make_unique<RecordingService>(makeEngine(), run.opened);
    };
    run.app = std::make_unique<PlayerApp>(std::move(options));
    if (!run.app->build())
        fail("the window cannot be built: " + run.app->error().toStdString());
    run.app->start();
    run.list = run.app->built().control<ListBox>(QStringLiteral("列表框1"));
    run.media = &run.app->built().control<MediaControl>(QStringLiteral("媒体播放1"))->service();
    if (run.list->GetListItemCount() < 1)
        fail("no song listed");
    run.list->setSelection(0);
    run.app->player().PlayCurrentSong();
    run.app->built().control<Timer>(QStringLiteral("时钟1"))->setInterval(0);
    if (run.media->GetLength() <= 0)
        fail("the first song did not open");
}

int ring(Run& run, const QString& settings, int rounds)
{
    startPlayer(run, settings);
    const int count = run.list->GetListItemCount();
    const std::string first = run.opened.front();
    const std::string folder = first.substr(0, first.rfind('/') + 1);
    std::vector<std::string> expected;
    for (int i = 0; i < count; ++i)
        expected.push_back(folder + run.list->GetListItemText(i).toStdString());
    run.app->player().SelectListLoopMode();
    run.opened.clear();
    run.opened.push_back(first);
    settle();
    row("start", 0);

    MediaPlaybackService& media = *run.media;
    const size_t wanted = size_t(count) * rounds + 1;
    int ticks = 0;
    QElapsedTimer clock;
    clock.start();
    while (run.opened.size() < wanted) {
        const size_t before = run.opened.size();
        // The next whole second the timer would see, or the end.
        const int next = (media.GetPosition() / 1000 + 1) * 1000;
        if (!playTo(media, std::min(next, media.GetLength())))
            fail("the engine stopped at " + std::to_string(media.GetPosition()) + " ms of " + run.opened.back());
        run.app->player().OnTimerTick();
        ++ticks;
        if (run.opened.size() > before && (run.opened.size() - 1) % count == 0) {
            // The round's last song has ended and the first plays again.
            settle();
            row("round", int((run.opened.size() - 1) / count));
        }
    }
    for (size_t i = 0; i < run.opened.size(); ++i) {
        if (run.opened[i] != expected[i % count])
            fail("open " + std::to_string(i) + " was " + run.opened[i] + ", not " + expected[i % count]);
    }
    std::printf("songs=%zu ticks=%d seconds=%.1f\n", run.opened.size() - 1, ticks, clock.elapsed() / 1000.0);
    std::printf("ok\n");
    return 0;
}

// Processes events for ms milliseconds.
void waitEvents(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

void click(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    QCoreApplication::processEvents();
}

int presses(Run& run, const QString& settings, int count)
{
    startPlayer(run, settings);
    MediaPlaybackService& media = *run.media;
    Player& player = run.app->player();
    auto* pause = run.app->built().control<PictureButton>(QStringLiteral("图形按钮_暂停"));
    auto* resume = run.app->built().control<PictureButton>(QStringLiteral("图形按钮_继续"));
    auto* slider = run.app->built().control<Slider>(QStringLiteral("滑块条1"));
    if (!pause || !resume || !slider)
        fail("a control is missing");
    const int length = media.GetLength();
    playTo(media, 1000);
    player.OnTimerTick();
    settle();
    row("start", 0);

    for (int i = 1; i <= count; ++i) {
        click(pause);
        if (!media.IsPaused())
            fail("press " + std::to_string(i) + " of 暂停 did not pause");
        // A sound server takes the pause a moment after the press, so the
        // position may still move a little; then it holds.
        const int pressed = media.GetPosition();
        waitEvents(100);
        const int held = media.GetPosition();
        waitEvents(100);
        if (media.GetPosition() != held)
            fail("the position moved while paused");
        if (held - pressed > 300)
            fail("the song played on for " + std::to_string(held - pressed) + " ms after 暂停");
        click(resume);
        if (media.IsPaused())
            fail("press " + std::to_string(i) + " of 继续 did not resume");
        playTo(media, media.GetPosition() + 20);
        player.OnTimerTick();
    }
    settle();
    row("pauses", count);

    for (int i = 1; i <= count; ++i) {
        // Spread over the groove, never quite the end, so the song plays on.
        const int x = 5 + (i * 97) % (slider->width() - 40);
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(x, slider->height() / 2));
        QCoreApplication::processEvents();
        const int at = media.GetPosition();
        if (at < 0 || at > length)
            fail("position " + std::to_string(at) + " after seek press " + std::to_string(i));
        if (media.IsPaused())
            fail("a seek press paused the song");
        playTo(media, at + 20);
        player.OnTimerTick();
    }
    settle();
    row("seeks", count);
    std::printf("ok\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qingyou-player"));
    QApplication::setQuitOnLastWindowClosed(false);
    if (argc < 4) {
        std::printf("usage: qy-soak ring|presses SETTINGS-FILE COUNT\n");
        return 2;
    }
    const std::string mode = argv[1];
    const QString settings = QString::fromLocal8Bit(argv[2]);
    const int n = std::max(1, std::atoi(argv[3]));
    Run run;
    if (mode == "ring")
        return ring(run, settings, n);
    if (mode == "presses")
        return presses(run, settings, n);
    std::printf("unknown mode %s\n", mode.c_str());
    return 2;
}
