// Times what the window is busy with when songs and folders come from
// outside it (the command line, a drop), beside the folder menu listing the
// same folders, on the real window with fake media. One "key value" line
// per figure, each the median of the runs, in milliseconds:
//   qy-open-songs [--repeat N] BIG MANY
// BIG: a folder of many songs; MANY: a folder of folders, each one song.

#include "app/CommandLine.h"
#include "platform/toolkit/controls/ListBox.h"
#include "player/Player.h"
#include "tests/fakes/PlayerFixture.h"

#include <QApplication>
#include <QWidget>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Takes a copy, so sorting leaves the caller's runs in order. An even count gives the upper of the
// two middle values: with 4 runs, index 2, the third smallest. An empty vector has no element to
// return, so at least one run is needed.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median time of work on a fresh window, until the list is painted;
// prepare runs first, untimed.
double timed(int repeat, const std::function<void(PlayerFixture&)>& prepare,
             const std::function<void(PlayerFixture&)>& work, int* items = nullptr)
{
    std::vector<double> ms;
    for (int i = 0; i < repeat; ++i) {
        PlayerFixture f;
        if (prepare)
            prepare(f);
        // Events left over from building the window and from prepare are handled before the clock
        // starts; otherwise their cost would be charged to work.
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        work(f);
        // repaint paints before it returns, where update would only queue the painting past the
        // clock reading below.
        f.control<QWidget>("列表框1")->repaint();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        // Counted after the time is taken. Each run overwrites the last, so the caller gets the
        // final run's count.
        if (items)
            *items = f.list()->GetListItemCount();
    }
    return median(ms);
}

// Full paths in name order, as file name bytes. The filters alone choose the entries, so files of
// every suffix are taken.
QByteArrayList entries(const QString& folder, QDir::Filters filters)
{
    QByteArrayList paths;
    for (const QString& name : QDir(folder).entryList(filters, QDir::Name))
        paths.append(QFile::encodeName(folder + QLatin1Char('/') + name));
    return paths;
}

} // namespace

int main(int argc, char** argv)
{
    // QApplication picks its platform plugin when constructed, so this must come first. A value
    // already in the environment wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int repeat = 3;
    if (args.size() >= 2 && args.first() == QStringLiteral("--repeat")) {
        args.removeFirst();
        // Text that is no number converts to 0, which is raised to 1 so that median has a value.
        repeat = std::max(1, args.takeFirst().toInt());
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: qy-open-songs [--repeat N] BIG MANY\n");
        return 2;
    }
    const QString big = args[0];
    const QByteArray bigBytes = QFile::encodeName(big);
    // At most the first 10000 names: a folder of 12000 files gives 10000 paths here, while the
    // runs that open the folder itself still get all of it.
    const QByteArrayList bigSongs = entries(big, QDir::Files).mid(0, 10000);
    const QByteArrayList manyFolders = entries(args[1], QDir::Dirs | QDir::NoDotAndDotDot);
    QByteArrayList manySongs;
    // value(0) yields an empty path for a folder without files, where indexing would be out of
    // range.
    for (const QByteArray& folder : manyFolders)
        manySongs.append(entries(QFile::decodeName(folder), QDir::Files).value(0));
    int items = 0;

    // clang-format off
    const double menu = timed(repeat, [&](PlayerFixture& f) { f.dialogs().folderAnswers << big; },
                              [](PlayerFixture& f) { f.player().ChooseSongFolder(); }, &items);
    std::printf("big_folder_songs %d\n", items);
    std::printf("menu_big_folder_ms %.1f\n", menu);
    std::printf("open_big_folder_ms %.1f\n",
                timed(repeat, {}, [&](PlayerFixture& f) { f.player().OpenSongTargets({{bigBytes, {}}}); }));
    // prepare has already opened the same folder, so the timed call meets a list that was filled
    // from it.
    std::printf("open_big_folder_again_ms %.1f\n",
                timed(repeat, [&](PlayerFixture& f) { f.player().OpenSongTargets({{bigBytes, {}}}); },
                      [&](PlayerFixture& f) { f.player().OpenSongTargets({{bigBytes, {}}}); }));
    std::printf("paths_in_big_folder %lld\n", qlonglong(bigSongs.size()));
    // The result is dropped and the list left alone, so this figure is the argument handling plus
    // one repaint; the next one adds the opening.
    std::printf("resolve_paths_in_big_folder_ms %.1f\n", timed(repeat, {}, [&](PlayerFixture&) {
                    TakeSongArguments(bigSongs, QByteArrayLiteral("/"));
                }));
    std::printf("open_paths_in_big_folder_ms %.1f\n", timed(repeat, {}, [&](PlayerFixture& f) {
                    f.player().OpenSongTargets(TakeSongArguments(bigSongs, QByteArrayLiteral("/")));
                }));

    std::printf("folders %lld\n", qlonglong(manyFolders.size()));
    std::printf("menu_each_folder_ms %.1f\n", timed(
                    repeat,
                    [&](PlayerFixture& f) {
                        for (const QByteArray& folder : manyFolders)
                            f.dialogs().folderAnswers << QFile::decodeName(folder);
                    },
                    [&](PlayerFixture& f) {
                        // One call for each answer prepared above, so the two loops must keep the
                        // same count.
                        for (qsizetype i = 0; i < manyFolders.size(); ++i)
                            f.player().ChooseSongFolder();
                    },
                    &items));
    // Printed before the next measurement, which reuses items.
    std::printf("menu_each_folder_items %d\n", items);
    std::printf("open_a_song_of_each_folder_ms %.1f\n", timed(repeat, {}, [&](PlayerFixture& f) {
                    f.player().OpenSongTargets(TakeSongArguments(manySongs, QByteArrayLiteral("/")));
                }, &items));
    std::printf("open_a_song_of_each_folder_items %d\n", items);
    // clang-format on
    return 0;
}
