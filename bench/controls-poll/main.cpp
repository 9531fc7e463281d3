// Plays the last song listed from a folder in the player's real window and
// reads the desktop media controls' state as their once-a-second poll does,
// for bench/media-controls:
//
//   qy-controls-poll SETTINGS-FILE READS
//
// The settings file names the song folder. Prints the items listed and the
// median and the slowest of READS reads, in microseconds.
#include "app/MediaControls.h"
#include "app/PlayerApp.h"
#include "platform/media/MediaPlaybackService.h"
#include "platform/toolkit/controls/ListBox.h"
#include "platform/toolkit/controls/MediaControl.h"
#include "player/Player.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qingyou-player"));
    if (argc < 3) {
        std::printf("usage: qy-controls-poll SETTINGS-FILE READS\n");
        return 2;
    }
    const QString settings = QString::fromLocal8Bit(argv[1]);
    const int reads = std::max(1, std::atoi(argv[2]));

    PlayerApp::Options options = PlayerApp::systemOptions();
    options.settingsFile = [settings] { return settings; };
    PlayerApp player(std::move(options));
    if (!player.build()) {
        std::printf("build-failed %s\n", player.error().toUtf8().constData());
        return 1;
    }
    player.start();
    auto* list = player.built().control<ListBox>(QStringLiteral("列表框1"));
    const int items = list->GetListItemCount();
    if (items < 1) {
        std::printf("no song listed from the folder in %s\n", argv[1]);
        return 1;
    }
    list->setSelection(items - 1);
    player.player().PlayCurrentSong();
    MediaPlaybackService& media = player.built().control<MediaControl>(QStringLiteral("媒体播放1"))->service();
    if (media.GetLength() <= 0) {
        std::printf("the last song listed did not open\n");
        return 1;
    }

    MediaControls controls(player);
    std::vector<double> us;
    QElapsedTimer clock;
    for (int i = 0; i < reads; ++i) {
        clock.start();
        const MediaControlsTarget::State state = controls.state();
        us.push_back(clock.nsecsElapsed() / 1000.0);
        if (state.filePath.isEmpty()) {
            std::printf("the state names no file\n");
            return 1;
        }
    }
    std::sort(us.begin(), us.end());
    std::printf("items=%d median_us=%.1f max_us=%.1f\n", items, us[us.size() / 2], us.back());
    return 0;
}
