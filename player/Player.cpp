#include "player/Player.h"

#include "platform/desktop/hotkeys/Hotkeys.h"
#include "platform/files/Ini.h"
#include "platform/toolkit/VisualStyle.h"
#include "platform/toolkit/controls/Label.h"
#include "platform/toolkit/controls/MainWindow.h"
#include "platform/toolkit/controls/MediaControl.h"

Player::Player(const PlayerControls& controls, PlayerServices services) : m_c(controls), m_services(std::move(services))
{
}

MediaPlaybackService& Player::media() const
{
    return m_c.媒体播放1->service();
}

void Player::OnWindowCreated()
{
    ApplyVisualStyle(1);
    m_c.window->SetTrayIcon(m_services.programIcon);

    // In the order Alt+C, Alt+X, Alt+Z, each with the window as owner and the
    // label as receiver of its notices.
    HotkeyIdMinimise = m_services.hotkeys->RegisterHotkey(m_c.window, m_c.标签2, HotkeyAlt, 0x43);
    HotkeyIdNext = m_services.hotkeys->RegisterHotkey(m_c.window, m_c.标签2, HotkeyAlt, 0x58);
    HotkeyIdPrevious = m_services.hotkeys->RegisterHotkey(m_c.window, m_c.标签2, HotkeyAlt, 0x5A);

    SongFolder = ReadIniItem(iniFile(), kIniSection, kIniKeyFolder);
    // With no folder stored there is nothing to list; a search of "" would
    // list the root of the file system.
    if (!SongFolder.isEmpty())
        ScanSongFolder(SongFolder, FoundFileName);
}

void Player::ExitPlayer()
{
    m_c.window->SetTrayIcon(QIcon());
    DisposeWindow(m_c.window);
}

void Player::ReleaseGlobals()
{
    SongFolder.clear();
    FoundFileName = FoundName();
}
