#pragma once

#include "platform/media/output/AudioOutput.h"
#include "tests/fakes/ScriptedServer.h"

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

// An output that plays on a ScriptedServer in a clock the test moves, as
// the PulseAudio output plays on a real one: one stream at a time, remade
// for another rate, flushed on a switch, corked on a stop, two seconds held
// and more written when the server holds a second and a half, timing asked
// for every 200 ms. Its knobs take the server away and bring it back.
class ScriptedOutput final : public AudioOutput {
public:
    ScriptedOutput(AudioFeed& feed, HeardAccount& account, const ServerProfile& profile)
        : m_feed(feed), m_account(account), m_profile(profile)
    {
    }

    bool start(long rate) override
    {
        m_wanted = rate;
        if (!m_serverUp)
            return false;
        if (!m_server || m_rate != rate)
            newStream(rate);
        if (m_corked) {
            m_server->uncork(m_now);
            m_account.uncorked(m_now);
            m_corked = false;
        }
        writeWhatFits();
        return true;
    }

    void stop() override
    {
        m_wanted = 0;
        if (m_server && !m_corked) {
            m_server->cork(m_now);
            m_account.corked(m_now);
            m_corked = true;
        }
    }

    bool keepsQueue() const override { return true; }
    size_t framesAhead() const override { return size_t(1) << 16; }
    size_t framesBeforeSound() const override { return size_t(1) << 14; }

    void withFeedLocked(const std::function<void()>& change, bool flush) override
    {
        change();
        m_more = true;
        if (flush && m_server) {
            m_server = std::make_unique<ScriptedServer>(m_profile, m_rate);
            m_account.beginRun(m_rate, true, m_now);
            if (m_corked) {
                m_server->cork(m_now);
                m_account.corked(m_now);
            }
        }
        // A start follows a change that needs another stream, so nothing is
        // waited for here.
        writeWhatFits(false);
    }

    void inspect(const std::function<void()>& look) override { look(); }
    int64_t nowUs() const override { return m_now; }
    void setVolume(int, int) override {}
    void poll() override {}

    // Moves the clock on by us, a millisecond at a time.
    void advance(int64_t us)
    {
        for (const int64_t end = m_now + us; m_now < end;) {
            m_now += 1000;
            writeWhatFits();
            if (m_server && !m_corked && m_now >= m_nextAnswer) {
                m_account.timing(m_server->timing(m_now), m_now);
                m_nextAnswer = m_now + 200000;
            }
        }
    }

    // The server goes away: nothing more sounds, and the connection closes.
    void takeServerAway()
    {
        if (m_server) {
            m_server->failAt(m_now);
            m_account.lost(m_now);
            m_feed.outputLost();
            m_account.beginRun(m_rate, true, m_now);
        }
        m_server.reset();
        m_rate = 0;
        m_serverUp = false;
    }

    void bringServerBack()
    {
        m_serverUp = true;
        if (m_wanted != 0)
            start(m_wanted);
    }

    // What sounds now of the current stream, in its frames since it was
    // made or flushed; and how much was written to it.
    int64_t sounding() const { return m_server ? m_server->sounding(m_now) : 0; }
    int64_t written() const { return m_written; }
    long rate() const { return m_rate; }
    // Whether the feed has said it has nothing more for this stream.
    bool ranOut() const { return !m_more; }

private:
    void newStream(long rate)
    {
        m_more = true;
        m_rate = rate;
        m_server = std::make_unique<ScriptedServer>(m_profile, rate);
        m_account.beginRun(rate, true, m_now);
        m_corked = false;
        m_written = 0;
        m_nextAnswer = m_now;
    }

    // Writes up to two seconds ahead once the server holds no more than a
    // second and a half. A song still decoding after an open or a seek is
    // waited for in real time, up to 200 ms, with the clock held: decoding
    // takes no time here. (A feed that gives nothing to a stream at another
    // rate than its song's costs that wait once.)
    void writeWhatFits(bool waitForDecoder = true)
    {
        if (!m_server || m_wanted == 0 || !m_more)
            return;
        const int64_t buffer = 2 * m_rate;
        const int64_t queued = m_written - m_server->taken(m_now);
        if (m_written > 0 && queued > buffer - m_rate / 2)
            return;
        int64_t want = buffer - queued;
        m_scratch.resize(static_cast<size_t>(want) * 2);
        for (int tries = 0; want > 0 && tries < 200; ++tries) {
            bool more = true;
            const size_t given = m_feed.feed(m_scratch.data(), static_cast<size_t>(want), m_rate, more);
            m_more = more;
            if (given > 0) {
                m_server->wrote(static_cast<int64_t>(given), m_now);
                m_account.wrote(static_cast<int64_t>(given), m_now);
                m_written += static_cast<int64_t>(given);
                want -= static_cast<int64_t>(given);
                continue;
            }
            if (!more || !waitForDecoder)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    AudioFeed& m_feed;
    HeardAccount& m_account;
    ServerProfile m_profile;
    std::unique_ptr<ScriptedServer> m_server;
    int64_t m_now = 1000000;
    int64_t m_nextAnswer = 0;
    long m_rate = 0;
    long m_wanted = 0;
    int64_t m_written = 0;
    bool m_corked = false;
    bool m_more = true;
    bool m_serverUp = true;
    std::vector<int16_t> m_scratch;
};
