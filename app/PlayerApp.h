#pragma once

#include "platform/toolkit/WindowBuilder.h"
#include "player/Player.h"

#include <QPointer>
#include <functional>
#include <memory>

#include "platform/desktop/hotkeys/Hotkeys.h"
#include "platform/toolkit/Dialogs.h"

// The whole program but its entry: the window built from its definition,
// the player, and the map from each bound event to the player's handler.
class PlayerApp {
public:
    struct Options {
        std::function<std::unique_ptr<MediaPlaybackService>()> makeMediaService;
        std::unique_ptr<Dialogs> dialogs;
        std::unique_ptr<HotkeyService> hotkeys;
        std::function<QString()> settingsFile;

        Options();
        Options(Options&&) noexcept;
        Options& operator=(Options&&) noexcept;
        ~Options();
    };

    // The real services of this system.
    static Options systemOptions();

    explicit PlayerApp(Options options);
    ~PlayerApp();

    // Builds the window. False, with the reason in error(), when it cannot
    // be built; then no player code has run.
    bool build();
    // Raises the build's events (OnWindowCreated runs here) and shows it.
    void start();

    QString error() const { return m_built.error; }
    const BuiltWindow& built() const { return m_built; }
    Player& player() { return *m_player; }
    // The controls the player works on, as build() found them.
    const PlayerControls& controls() const { return m_controls; }
    // The window, until it is destroyed.
    MainWindow* window() const;

private:
    void dispatch(ui::Handler handler, const EventArgs& args);

    Options m_options;
    BuiltWindow m_built;
    PlayerControls m_controls;
    std::unique_ptr<Player> m_player;
    QPointer<MainWindow> m_window;
};
