#include "platform/media/MediaEngine.h"

#include <algorithm>

MediaEngine::MediaEngine(OutputMaker makeOutput) : m_makeOutput(std::move(makeOutput)) {}

MediaEngine::~MediaEngine()
{
    // The output goes first: its thread may still be in the feed.
    m_output.reset();
    m_song.reset();
}

bool MediaEngine::Open(const std::string& path)
{
    auto song = SongStream::open(path, output().framesAhead(), output().framesBeforeSound());
    const bool opened = song != nullptr;
    m_path = opened ? path : std::string();
    replaceSong(std::move(song));
    return opened;
}

bool MediaEngine::Play(int startMs)
{
    m_paused = false;
    // A place past the end is refused once the length is known; before the
    // scan of a song without a length header has found it, the decoder
    // goes there, and a place past the end ends the song at once.
    if (!m_song || startMs < -1 || (m_song->lengthKnown() && startMs > toMs(m_song->lengthFrames())))
        return false;
    if (startMs >= 0) {
        output().changeAndFlush([&] {
            m_song->seek(int64_t(startMs) * m_song->rate() / 1000);
            m_feeding = true;
        });
    } else {
        output().change([&] { m_feeding = true; });
    }
    // A place at the very end has nothing to sound, so nothing is written
    // for the output to find heard to its end: it stops here instead.
    if (startMs >= 0 && m_song->lengthKnown() && int64_t(startMs) * m_song->rate() / 1000 >= m_song->lengthFrames()) {
        output().stop();
        return true;
    }
    startSound();
    return true;
}

int MediaEngine::GetPosition()
{
    return m_song ? toMs(heardFrame()) : -1;
}

int MediaEngine::GetLength()
{
    return m_song ? toMs(m_song->lengthFrames()) : 0;
}

bool MediaEngine::TogglePause()
{
    m_paused = !m_paused;
    if (!m_song)
        return false;
    if (m_paused)
        output().stop();
    else
        startSound();
    return true;
}

bool MediaEngine::SetVolume(int left, int right)
{
    if (!m_song)
        return false;
    const bool leftApplies = left >= 0 && left <= 100;
    const bool rightApplies = right >= 0 && right <= 100;
    if (leftApplies)
        m_left = left;
    if (rightApplies)
        m_right = right;
    output().setVolume(m_left, m_right);
    return leftApplies && rightApplies;
}

bool MediaEngine::GetVolume(int& left, int& right)
{
    left = m_song ? m_left : 0;
    right = m_song ? m_right : 0;
    return m_song != nullptr;
}

// Frames of a song go only to a stream at the song's rate: between a new
// song and the new stream it needs, the old stream gets nothing of it.
size_t MediaEngine::feed(int16_t* out, size_t frames, long rate, bool& more)
{
    if (!m_song || !m_feeding) {
        more = false;
        return 0;
    }
    if (rate != m_song->rate()) {
        more = true;
        return 0;
    }
    return m_song->take(out, frames, more);
}

// What the output held was never heard: the song goes back to the frame
// that was, and plays on from there once the output is back.
void MediaEngine::outputLost(int64_t unheard)
{
    if (!m_song || unheard <= 0)
        return;
    const SongStream::Progress p = m_song->progress();
    m_song->seek(std::max(p.start, p.cursor - unheard));
}

AudioOutput& MediaEngine::output()
{
    if (!m_output) {
        m_output = m_makeOutput ? m_makeOutput(*this, m_account) : createAudioOutput(*this, m_account);
        m_output->setVolume(m_left, m_right);
    }
    return *m_output;
}

// The new song (or none) takes the old one's place in one step, and the
// output drops the old one's sound. The old song is closed outside the lock.
void MediaEngine::replaceSong(std::unique_ptr<SongStream> song)
{
    output().changeAndFlush([&] {
        m_song.swap(song);
        m_feeding = false;
    });
    song.reset();
    if (!m_song)
        output().stop();
}

// A song heard to its end stays silent: the output stopped it already.
void MediaEngine::startSound()
{
    if (heardToEnd())
        return;
    output().setVolume(m_left, m_right);
    output().start(m_song->rate());
}

// The song was handed out to its end and the account says all of it was
// heard.
bool MediaEngine::heardToEnd()
{
    bool heard = false;
    output().inspect([&] { heard = m_song->progress().handedOut && m_account.allHeard(m_output->nowUs()); });
    return heard;
}

// The frame heard now: the last one handed out less what the account says
// is still unheard, never before the frame this run started from (its first
// sound is still to come) and never past the end.
int64_t MediaEngine::heardFrame()
{
    const int64_t length = m_song->lengthFrames();
    int64_t heard = 0;
    output().inspect([&] {
        const SongStream::Progress p = m_song->progress();
        const int64_t now = m_output->nowUs();
        if (p.handedOut && m_account.allHeard(now))
            heard = length;
        else
            heard = std::clamp(p.cursor - m_account.unheard(now), std::min(p.start, length), length);
    });
    return heard;
}

int MediaEngine::toMs(int64_t frames) const
{
    return static_cast<int>(frames * 1000 / m_song->rate());
}

std::unique_ptr<MediaPlaybackService> createMediaPlaybackService()
{
    return std::make_unique<MediaEngine>();
}
