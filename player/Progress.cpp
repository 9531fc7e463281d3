#include "player/Player.h"

#include "platform/files/Ini.h"
#include "platform/files/Text.h"
#include "platform/media/MediaPlaybackService.h"
#include "platform/toolkit/controls/Label.h"
#include "platform/toolkit/controls/ScrollBar.h"
#include "platform/toolkit/controls/Slider.h"

namespace {

// Whole seconds from milliseconds, truncated toward zero (-1 ms is 0 s).
int wholeSeconds(int milliseconds)
{
    return static_cast<int>(milliseconds / 1000.0);
}

} // namespace

void Player::OnTimerTick()
{
    ElapsedSeconds = wholeSeconds(media().GetPosition());
    TotalSeconds = wholeSeconds(media().GetLength());
    // Handled at once: the end-of-song rule runs before the volume below.
    m_c.标签1->RaiseFeedback(ElapsedSeconds, TotalSeconds);
    if (!m_muted)
        media().SetVolume(m_c.横向滚动条1->position(), m_c.横向滚动条1->position());
}

void Player::OnProgressMouseDown(int x, int, int)
{
    // The divisor is a fixed 265, not the slider's width; a click near the
    // right end asks for more than the maximum, and the slider holds it there.
    const int maximum = m_c.滑块条1->maximumPosition();
    m_c.滑块条1->setPosition(static_cast<int>(x * maximum / 265.0));
}

void Player::OnProgressSeek()
{
    media().Play(static_cast<int>(m_c.滑块条1->position() * 1000.0));
}

void Player::OnVolumeChanged()
{
    m_muted = false;
    media().SetVolume(m_c.横向滚动条1->position(), m_c.横向滚动条1->position());
    WriteIniItem(iniFile(), kIniSection, kIniKeyVolume, ToText(m_c.横向滚动条1->position()));
}

void Player::ToggleMute()
{
    // Both channels are read into the one variable: it keeps the right one.
    int left = 0;
    media().GetVolume(left, MuteVolume);
    if (MuteVolume > 0) {
        media().SetVolume(0, 0);
        MuteVolume = 0;
        m_muted = true;
        return;
    }
    m_muted = false;
    if (media().SetVolume(0, 0)) {
        MuteVolume = m_c.横向滚动条1->position();
        media().SetVolume(MuteVolume, MuteVolume);
    }
}
