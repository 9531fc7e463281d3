#include "player/Player.h"

#include "platform/desktop/hotkeys/Hotkeys.h"
#include "platform/toolkit/Dialogs.h"
#include "platform/toolkit/controls/MainWindow.h"

void Player::ToggleMainWindow()
{
    if (!m_c.window->shown()) {
        m_c.window->setShown(true);
        // Restores a minimised window and centres it; raises moved at once.
        m_c.window->setState(MainWindow::WindowState::RestoreAndCentre);
    } else {
        m_c.window->setShown(false);
    }
}

void Player::OnHotkeyFeedback(int id, int)
{
    if (id == HotkeyIdMinimise)
        ToggleMainWindow();
    else if (id == HotkeyIdNext)
        PlayNextSong();
    else if (id == HotkeyIdPrevious)
        PlayPreviousSong();
}

void Player::HideWhenMinimised()
{
    // Hidden only where a tray icon can bring it back; on a desktop without a
    // notification area the window stays minimised on the taskbar.
    if (m_c.window->state() == MainWindow::WindowState::Minimised && m_c.window->trayCanBeSeen())
        m_c.window->setShown(false);
}

void Player::OnTrayIconEvent(int operation)
{
    if (operation == 1)
        ToggleMainWindow();
}

void Player::ShowAbout()
{
    m_services.dialogs->ShowMessageBox(m_c.window,
                                       QStringLiteral("青柚MP3播放器 1.0.0.0\n免费版\n\n"
                                                      "选择歌曲文件夹，选中一首歌，按播放即可。"),
                                       0, QStringLiteral("说明："));
}

void Player::ShowHotkeyHelp()
{
    m_services.dialogs->ShowMessageBox(m_c.window, QStringLiteral("Alt+c=最小化\nAlt+x=下一首\nAlt+z=上一首"), 0,
                                       QStringLiteral("说明："));
}

std::vector<PlannedHotkey> PlayerHotkeys()
{
    return {{HotkeyAlt, 0x43, QStringLiteral("toggle-window"), QStringLiteral("最小化")},
            {HotkeyAlt, 0x58, QStringLiteral("next"), QStringLiteral("下一首")},
            {HotkeyAlt, 0x5A, QStringLiteral("previous"), QStringLiteral("上一首")}};
}
