#pragma once

#include "platform/media/OutputPolicy.h"
#include "platform/media/output/AudioOutput.h"
#include "platform/media/output/PulseTiming.h"
#include "tests/fakes/ScriptedServer.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// An output that plays on a ScriptedServer in a clock the test moves, as
// the PulseAudio output plays on a real one and under the same policy: one
// stream at a time, remade for another rate, flushed on a switch or a
// seek, corked on a stop or once heard to its end, closed after it was
// corked a while, two seconds held and more written when the server holds a
// second and a half, timing asked for every 200 ms. Its knobs take the
// server away and bring it back; what the policy had it do is logged.
class ScriptedOutput final : public AudioOutput {
public:
    // One thing the output did, in ms of the test's clock.
    struct Step {
        int64_t atMs;
        std::string what; // "stream", "cork", "uncork", "close", "reconnect", "lost", "tell:<notice>"
    };

    ScriptedOutput(AudioFeed& feed, HeardAccount& account, const ServerProfile& profile)
        : m_feed(feed)
        , m_account(account)
        , m_profile(profile)
    {
    }

    bool start(long rate) override
    {
        m_wanted = rate;
        carry(m_policy.started(m_connected));
        if (!m_connected)
            return false;
        if (m_server && OutputPolicy::needsNewStream(m_rate, rate))
            dropStream();
        if (!m_server)
            newStream(rate);
        m_closeAtUs = -1;
        if (m_corked) {
            m_server->uncork(m_now);
            m_account.uncorked(m_now);
            m_corked = false;
            log("uncork");
        }
        m_feedHasMore = true;
        writeWhatFits();
        return true;
    }

    void stop() override { carry(m_policy.stopped()); }

    size_t framesAhead() const override { return size_t(1) << 16; }
    size_t framesBeforeSound() const override { return size_t(1) << 14; }

    void change(const std::function<void()>& change) override
    {
        change();
        m_feedHasMore = true;
        writeWhatFits(false);
    }

    void changeAndFlush(const std::function<void()>& change) override
    {
        change();
        m_feedHasMore = true;
        if (m_server) {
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

    // Moves the clock on by us, a millisecond at a time.
    void advance(int64_t us)
    {
        for (const int64_t end = m_now + us; m_now < end;) {
            m_now += 1000;
            writeWhatFits();
            if (m_server && !m_corked && m_now >= m_nextAnswer) {
                m_account.timing(fromPulseAnswer(m_server->timing(m_now), m_account.written(), m_rate), m_now);
                m_nextAnswer = m_now + 200000;
                ++m_answers;
                if (!m_feedHasMore && !m_corked && m_account.playedOut(m_now))
                    carry(m_policy.heardToEnd());
            }
            fireTimer(m_closeAtUs, OutputPolicy::Act::Close);
            fireTimer(m_reconnectAtUs, OutputPolicy::Act::Reconnect);
            fireTimer(m_retryAtUs, OutputPolicy::Act::Retry);
        }
    }

    // The server goes away: nothing more sounds, and the connection closes.
    void takeServerAway()
    {
        m_serverUp = false;
        if (!m_connected)
            return;
        if (m_server)
            m_server->failAt(m_now);
        giveBackUnheard();
        dropStream();
        m_connected = false;
        log("lost");
        carry(m_policy.lost(false));
    }

    void bringServerBack() { m_serverUp = true; }

    // What sounds now of the current stream, in its frames since it was
    // made or flushed; and how much was written to it.
    int64_t sounding() const { return m_server ? m_server->sounding(m_now) : 0; }
    int64_t written() const { return m_server ? m_server->written() : 0; }
    long rate() const { return m_rate; }
    // Whether the feed has said it has nothing more for this stream.
    bool ranOut() const { return !m_feedHasMore; }
    bool streamOpen() const { return m_server != nullptr; }
    bool corked() const { return m_corked; }
    // Timing answers asked for so far: each one wakes the player.
    int answers() const { return m_answers; }
    const std::vector<Step>& steps() const { return m_steps; }

private:
    void log(std::string what) { m_steps.push_back({m_now / 1000, std::move(what)}); }

    void carry(const OutputPolicy::Next& next)
    {
        static const char* const kNotices[] = {"", "no-server", "server-gone", "refused", "no-device"};
        if (next.notice != OutputPolicy::Notice::None)
            log(std::string("tell:") + kNotices[static_cast<int>(next.notice)]);
        switch (next.now) {
        case OutputPolicy::Act::Stop:
            if (m_server && !m_corked) {
                m_server->cork(m_now);
                m_account.corked(m_now);
                m_corked = true;
                log("cork");
            }
            break;
        case OutputPolicy::Act::Close:
            if (m_server) {
                giveBackUnheard();
                dropStream();
                log("close");
            }
            break;
        case OutputPolicy::Act::Reconnect:
            if (m_connected)
                break;
            log("reconnect");
            if (!m_serverUp) {
                carry(m_policy.lost(false));
                break;
            }
            m_connected = true;
            if (m_policy.wanted())
                start(m_wanted);
            break;
        case OutputPolicy::Act::Retry:
            if (!m_server && m_connected)
                start(m_wanted);
            break;
        default: break;
        }
        const int64_t at = m_now + int64_t(next.afterMs) * 1000;
        if (next.later == OutputPolicy::Act::Close)
            m_closeAtUs = at;
        else if (next.later == OutputPolicy::Act::Reconnect)
            m_reconnectAtUs = at;
        else if (next.later == OutputPolicy::Act::Retry)
            m_retryAtUs = at;
    }

    void fireTimer(int64_t& atUs, OutputPolicy::Act act)
    {
        if (atUs < 0 || m_now < atUs)
            return;
        atUs = -1;
        carry(m_policy.timerCame(act));
    }

    void giveBackUnheard()
    {
        if (m_server)
            m_feed.outputLost(m_account.lost(m_now));
    }

    void dropStream()
    {
        m_server.reset();
        m_rate = 0;
        m_corked = false;
        m_closeAtUs = -1;
    }

    void newStream(long rate)
    {
        m_feedHasMore = true;
        m_rate = rate;
        m_server = std::make_unique<ScriptedServer>(m_profile, rate);
        m_account.beginRun(rate, true, m_now);
        m_corked = false;
        m_nextAnswer = m_now;
        log("stream");
        carry(m_policy.ready());
    }

    // Writes up to two seconds ahead once the server holds no more than a
    // second and a half. A song still decoding after an open or a seek is
    // waited for in real time, up to 200 ms, with the clock held: decoding
    // takes no time here. (A feed that gives nothing to a stream at another
    // rate than its song's costs that wait once.)
    void writeWhatFits(bool waitForDecoder = true)
    {
        if (!m_server || m_corked || !m_feedHasMore)
            return;
        const int64_t buffer = 2 * m_rate;
        const int64_t queued = m_server->written() - m_server->taken(m_now);
        if (m_server->written() > 0 && queued > buffer - m_rate / 2)
            return;
        int64_t want = buffer - queued;
        m_scratch.resize(static_cast<size_t>(want) * 2);
        for (int tries = 0; want > 0 && tries < 200; ++tries) {
            bool more = true;
            const size_t given = m_feed.feed(m_scratch.data(), static_cast<size_t>(want), m_rate, more);
            m_feedHasMore = more;
            if (given > 0) {
                m_server->wrote(static_cast<int64_t>(given), m_now);
                m_account.wrote(static_cast<int64_t>(given), m_now);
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
    OutputPolicy m_policy{OutputPolicy::Kind::ServerStream};
    std::unique_ptr<ScriptedServer> m_server;
    int64_t m_now = 1000000;
    int64_t m_nextAnswer = 0;
    long m_rate = 0;
    long m_wanted = 0;
    bool m_corked = false;
    bool m_feedHasMore = true;
    bool m_serverUp = true;
    bool m_connected = true;
    int64_t m_closeAtUs = -1;
    int64_t m_reconnectAtUs = -1;
    int64_t m_retryAtUs = -1;
    int m_answers = 0;
    std::vector<Step> m_steps;
    std::vector<int16_t> m_scratch;
};
