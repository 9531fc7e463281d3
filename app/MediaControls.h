#pragma once

#include "platform/toolkit/dbus/MediaControlsTarget.h"

#include <QPointer>
#include <memory>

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
class MediaControls : public MediaControlsTarget {
public:
    explicit MediaControls(PlayerApp& app);
    ~MediaControls() override;

    State state() const override;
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
    void quit() override;

private:
    // False once the window is gone: then every request is ignored.
    bool alive() const;
    bool isPlaying() const;
    QString openFile() const;

    Player& m_player;
    QPointer<MainWindow> m_window;
    QPointer<ListBox> m_list;
    QPointer<TransparentLabel> m_songLabel;
    QPointer<TransparentLabel> m_modeLabel;
    QPointer<Slider> m_progress;
    QPointer<ScrollBar> m_volume;
    QPointer<MediaControl> m_media;
    // The song stop() paused at its start, reported as stopped until it
    // plays again or another song opens. GUI thread only.
    mutable QString m_stoppedFile;
    std::unique_ptr<MprisService> m_service;
};
