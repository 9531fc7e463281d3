/*
 * Puts the program together: build() makes the window, looks up its controls by name and creates
 * the player on them, and start() then sets the window going. Events from the window come back
 * through dispatch(), which calls the matching player handler. The order is build(), then start()
 * if it returned true; player() must not be used before that, as there is no player yet.
 */
#include "app/PlayerApp.h"

#include "platform/desktop/hotkeys/Hotkeys.h"
#include "platform/files/ProgramFolder.h"
#include "platform/toolkit/Dialogs.h"
#include "platform/toolkit/Pictures.h"
#include "platform/toolkit/controls/Label.h"
#include "platform/toolkit/controls/ListBox.h"
#include "platform/toolkit/controls/MainWindow.h"
#include "platform/toolkit/controls/MediaControl.h"
#include "platform/toolkit/controls/ScrollBar.h"
#include "platform/toolkit/controls/Slider.h"
#include "platform/toolkit/controls/Timer.h"
#include "platform/toolkit/controls/TransparentLabel.h"

#include <QFile>

PlayerApp::Options::Options() = default;
// Options can be moved but not copied, since it owns the dialogs and hotkeys through unique_ptr.
PlayerApp::Options::Options(Options&&) noexcept = default;
PlayerApp::Options& PlayerApp::Options::operator=(Options&&) noexcept = default;
PlayerApp::Options::~Options() = default;

PlayerApp::Options PlayerApp::systemOptions()
{
    Options options;
    options.makeMediaService = createMediaPlaybackService;
    options.dialogs = createDialogs();
    options.hotkeys = createHotkeyService(PlayerHotkeys());
    // A function rather than a path, so the path is worked out when asked for and a caller can put
    // another file in its place before constructing PlayerApp.
    options.settingsFile = [] { return SettingsFilePath(QStringLiteral("目录.ini")); };
    return options;
}

PlayerApp::PlayerApp(Options options) : m_options(std::move(options)) {}

PlayerApp::~PlayerApp()
{
    // Deleted before any member goes, so events raised while the window closes still find the
    // player and its services. If the window is already gone the pointer is null and this does
    // nothing.
    delete m_window.data();
}

MainWindow* PlayerApp::window() const
{
    return m_window.data();
}

bool PlayerApp::build()
{
    BuildOptions build;
    build.makeMediaService = m_options.makeMediaService;
    // The callback keeps this, so the PlayerApp must stay at its address and outlive the window's
    // events. Those raised before the player exists are dropped in dispatch().
    m_built = BuildMainWindow(build, [this](ui::Handler handler, const EventArgs& args) { dispatch(handler, args); });
    if (!m_built.window)
        return false;
    m_window = m_built.window;

    m_controls.window = m_built.window;
    // The names must match those in the window's definition, and the type must be that of the
    // control.
    m_controls.列表框1 = m_built.control<ListBox>(QStringLiteral("列表框1"));
    m_controls.透明标签_歌曲名称 = m_built.control<TransparentLabel>(QStringLiteral("透明标签_歌曲名称"));
    m_controls.透明标签_模式 = m_built.control<TransparentLabel>(QStringLiteral("透明标签_模式"));
    m_controls.滑块条1 = m_built.control<Slider>(QStringLiteral("滑块条1"));
    m_controls.横向滚动条1 = m_built.control<ScrollBar>(QStringLiteral("横向滚动条1"));
    m_controls.时钟1 = m_built.control<Timer>(QStringLiteral("时钟1"));
    m_controls.标签1 = m_built.control<Label>(QStringLiteral("标签1"));
    m_controls.标签2 = m_built.control<Label>(QStringLiteral("标签2"));
    m_controls.媒体播放1 = m_built.control<MediaControl>(QStringLiteral("媒体播放1"));

    PlayerServices services;
    // The player borrows these two as plain pointers. m_options is declared before m_player and so
    // is destroyed after it, which keeps them valid for the player's whole life.
    services.dialogs = m_options.dialogs.get();
    services.hotkeys = m_options.hotkeys.get();
    services.programIcon = m_built.window->windowIcon();
    services.settingsFile = m_options.settingsFile;
    // Comes last because the player is given the controls filled in above.
    m_player = std::make_unique<Player>(m_controls, std::move(services));
    return true;
}

void PlayerApp::start()
{
    StartMainWindow(m_built);
}

void PlayerApp::dispatch(ui::Handler handler, const EventArgs& args)
{
    if (!m_player)
        return;
    Player& p = *m_player;
    using H = ui::Handler;
    // There is no default case, so a compiler that checks enum switches can point out a handler
    // left unmapped.
    switch (handler) {
    case H::None: break;
    case H::OnWindowCreated: p.OnWindowCreated(); break;
    case H::ExitPlayer: p.ExitPlayer(); break;
    case H::ChooseSongFolder: p.ChooseSongFolder(); break;
    case H::PlayCurrentSong: p.PlayCurrentSong(); break;
    case H::PlayNextSong: p.PlayNextSong(); break;
    case H::PlayPreviousSong: p.PlayPreviousSong(); break;
    case H::ResumePlayback: p.ResumePlayback(); break;
    case H::TogglePausePlayback: p.TogglePausePlayback(); break;
    case H::SelectSingleLoopMode: p.SelectSingleLoopMode(); break;
    case H::SelectListLoopMode: p.SelectListLoopMode(); break;
    case H::SelectSequentialMode: p.SelectSequentialMode(); break;
    // The event's values are passed on by position, as many as the handler takes; handlers without
    // parameters ignore args.
    case H::OnProgressReport: p.OnProgressReport(args.a, args.b); break;
    case H::OnTimerTick: p.OnTimerTick(); break;
    case H::OnProgressMouseDown: p.OnProgressMouseDown(args.a, args.b, args.c); break;
    case H::OnProgressSeek: p.OnProgressSeek(); break;
    case H::OnVolumeChanged: p.OnVolumeChanged(); break;
    case H::ToggleMute: p.ToggleMute(); break;
    case H::OnHotkeyFeedback: p.OnHotkeyFeedback(args.a, args.b); break;
    case H::HideWhenMinimised: p.HideWhenMinimised(); break;
    case H::OnTrayIconEvent: p.OnTrayIconEvent(args.a); break;
    case H::ShowAbout: p.ShowAbout(); break;
    case H::ShowHotkeyHelp: p.ShowHotkeyHelp(); break;
    }
}
