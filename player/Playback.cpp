#include "player/Player.h"

#include "platform/files/Ini.h"
#include "platform/files/Text.h"
#include "platform/media/MediaPlaybackService.h"
#include "platform/toolkit/controls/ListBox.h"
#include "platform/toolkit/controls/ScrollBar.h"
#include "platform/toolkit/controls/Slider.h"
#include "platform/toolkit/controls/Timer.h"
#include "platform/toolkit/controls/TransparentLabel.h"

// Every media result here is ignored: a song that does not open leaves the
// device silent, and the next tick treats that as the end of a song.

void Player::PlayCurrentSong()
{
    // Both keys are read afresh at every play; the file's path is worked out
    // once for the two reads.
    const QString ini = iniFile();
    SongFolder = ReadIniItem(ini, kIniSection, kIniKeyFolder);
    media().Open(SongPath(m_c.列表框1->selection()));
    media().Play(-1);
    const int v = ToInteger(ReadIniItem(ini, kIniSection, kIniKeyVolume));
    SavedVolume = v;
    const int level = v < 10 ? 30 : v;
    m_c.横向滚动条1->setPosition(level);
    const int applied = m_muted ? 0 : level;
    media().SetVolume(applied, applied);
    m_c.时钟1->setInterval(1000);
    showSelectedSong();
}

void Player::showSelectedSong()
{
    m_c.透明标签_歌曲名称->setCaption(m_c.列表框1->GetListItemText(m_c.列表框1->selection()));
}

void Player::openSelected()
{
    media().Open(SongPath(m_c.列表框1->selection()));
    showSelectedSong();
}

void Player::PlayNextSong()
{
    m_c.列表框1->setSelection(m_c.列表框1->selection() + 1);
    openSelected();
    media().Play(-1);
}

void Player::PlayPreviousSong()
{
    m_c.列表框1->setSelection(m_c.列表框1->selection() - 1);
    openSelected();
    media().Play(-1);
}

void Player::ResumePlayback()
{
    media().Play(media().GetPosition());
}

void Player::TogglePausePlayback()
{
    media().TogglePause();
}

void Player::SelectSingleLoopMode()
{
    m_c.透明标签_模式->setCaption(QStringLiteral("单曲循环模式:"));
}

void Player::SelectListLoopMode()
{
    m_c.透明标签_模式->setCaption(QStringLiteral("列表循环模式:"));
}

void Player::SelectSequentialMode()
{
    m_c.透明标签_模式->setCaption(QStringLiteral("顺序播放模式:"));
}

void Player::OnProgressReport(int elapsed, int total)
{
    m_c.滑块条1->setPosition(elapsed);
    m_c.滑块条1->setMaximumPosition(total);

    if (elapsed != total)
        return;

    const PlayMode mode = CurrentPlayMode();
    const int count = m_c.列表框1->GetListItemCount();
    const int selected = m_c.列表框1->selection();
    if (mode == PlayMode::SingleLoop) {
        PlayCurrentSong();
    } else if (mode == PlayMode::ListLoop) {
        if (selected == count - 1) {
            m_c.列表框1->setSelection(0);
            openSelected();
            media().Play(-1);
        } else {
            PlayNextSong();
        }
    } else if (mode == PlayMode::Sequential) {
        if (selected == count - 1) {
            // The last song is loaded again and paused at its start, with the
            // first item selected for the next press of play.
            media().Open(SongPath(selected));
            m_c.列表框1->setSelection(0);
            showSelectedSong();
            pauseAt(-1);
        } else {
            PlayNextSong();
        }
    }
}

void Player::StopPlayback()
{
    pauseAt(0);
}

// Play clears the paused flag, so the toggle that follows always pauses.
void Player::pauseAt(int startMs)
{
    media().Play(startMs);
    media().TogglePause();
}

Player::PlayMode Player::CurrentPlayMode() const
{
    const QString mode = LeftText(m_c.透明标签_模式->caption(), 2);
    if (mode == QStringLiteral("单曲"))
        return PlayMode::SingleLoop;
    if (mode == QStringLiteral("列表"))
        return PlayMode::ListLoop;
    if (mode == QStringLiteral("顺序"))
        return PlayMode::Sequential;
    return PlayMode::Other;
}

bool Player::IsPlaying() const
{
    const int position = media().GetPosition();
    return position >= 0 && !media().IsPaused() && position < media().GetLength();
}
