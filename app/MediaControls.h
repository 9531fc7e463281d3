#pragma once

#include "platform/desktop/dbus/MediaControlsTarget.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <string>

class ListBox;
class MainWindow;
class MediaControl;
class MprisService;
class Player;
class PlayerApp;
class ScrollBar;
class Slider;
class TransparentLabel;

// The desktop's media controls on the running player: each request is one
// of the player's own handlers, and the state reported is read from the
// window's controls and the media control, as the player keeps it there.
// Made once the window is started; without a session bus it does nothing.
//
// The open song's tags (title, artists, album, track number, cover) are
// read on a thread of its own when the song changes, and reported once the
// result is back on the GUI thread; the window keeps showing the list
// item's text.
class MediaControls : public MediaControlsTarget {
public:
    explicit MediaControls(PlayerApp& app);
    ~MediaControls() override;

    State state() override;
    void next() override;
    void previous() override;
    void playPause() override;
    void play() override;
    void pause() override;
    void stop() override;
    void seekTo(qint64 positionMs) override;
    void setVolume(int level) override;
    void setLoop(Loop loop) override;
    void raise() override;
    QString openUri(const QString& uri) override;
    void quit() override;

private:
    // False once the window is gone: then every request is ignored.
    bool alive() const;
    // The file the engine has open, as text; empty with nothing open.
    QString openFile() const;

    // What a song's tags say, ready for the desktop.
    struct Details {
        QString title;
        QStringList artists;
        QString album;
        int trackNumber = 0;
        QString artUrl;
    };
    // Starts reading the tags of file unless they are read or being read.
    void followTags(const std::string& file);
    // A read's result, on the GUI thread; dropped when the song changed
    // after the read began.
    void takeTags(quint64 generation, const Details& details);

    Player& m_player;
    QPointer<MainWindow> m_window;
    QPointer<ListBox> m_list;
    QPointer<TransparentLabel> m_songLabel;
    QPointer<Slider> m_progress;
    QPointer<ScrollBar> m_volume;
    QPointer<MediaControl> m_media;
    // The song stop() paused at its start, reported as stopped until it
    // plays again or another song opens. GUI thread only.
    QString m_stoppedFile;
    // The file whose tags m_tags holds or is being read into, and the
    // number of the latest read, which a read compares with its own to
    // know whether it is still wanted. GUI thread only, but for the count.
    std::string m_tagsFile;
    Details m_tags;
    const std::shared_ptr<std::atomic<quint64>> m_tagsGeneration = std::make_shared<std::atomic<quint64>>(0);
    // Receives the results on the GUI thread; a result still on its way
    // when it goes is dropped with it.
    QObject m_tagsReceiver;
    std::unique_ptr<MprisService> m_service;
    // One read at a time. Declared last, so it is destroyed first and waits
    // for a read in progress while everything it uses is still there.
    QThreadPool m_tagsReader;
};
