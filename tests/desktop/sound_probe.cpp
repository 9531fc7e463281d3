// Listens to the test desktop's sound server: records the monitor of its
// sink with each fragment stamped in CLOCK_MONOTONIC, performs presses
// stamped in the same clock, and says which test tones sound in each 25 ms
// window of the recording.
//
//   sound_probe now                    the monotonic time, in seconds
//   sound_probe click                  a left click where the pointer is (XTEST);
//                                      prints the time the server had taken it
//   sound_probe press COMMAND ARGS...  runs the command; prints the time it ended
//   sound_probe send SOCKET TEXT       writes TEXT and a newline to a Unix
//                                      socket; prints the time of the write
//   sound_probe record FILE [SOURCE]   records SOURCE (the default sink's
//                                      monitor) until SIGTERM or SIGINT; prints
//                                      "ready" once the first fragment is in.
//                                      When the server goes away it waits for
//                                      it and records on.
//   sound_probe windows FILE TONES     one line a window: start time, RMS and
//                                      the indices of the tones that sound,
//                                      loudest first
//   sound_probe analyse FILE TONES PER-SONG PRESSES
//                                      for each press of the file PRESSES
//                                      ("LABEL TIME" lines): what sounded before
//                                      and after, the milliseconds from the
//                                      press to the new sound and to the old
//                                      sound gone, and the windows in which
//                                      both sounded
//   sound_probe beep [HZ]              plays a short tone on the default sink;
//                                      prints "beep TIME HZ", TIME being when
//                                      the server says its first sample plays
//
// TONES is FIRST:STEP:COUNT in Hz: tone i is FIRST + i * STEP. The songs the
// tests make hold one tone a second, PER-SONG tones a song, so tone i is
// second i % PER-SONG of song i / PER-SONG; that index is a "place".
//
// Time base: the sink renders in real time, so the recording's samples are
// evenly spaced in the monotonic clock. Fragment k ends with sample n_k and
// arrives at a_k; it cannot arrive before it was rendered, so the start of the
// stream lies at or before a_k - n_k / rate, and the smallest of these over
// neighbouring fragments (the one delivered fastest) is the estimate. A
// recording that lost its server goes on in a new segment with a base of its
// own.
#include <pulse/error.h>
#include <pulse/pulseaudio.h>
#include <pulse/simple.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr unsigned kRate = 48000;
constexpr unsigned kFragment = kRate / 200; // 5 ms
constexpr unsigned kWindow = kRate / 40;    // 25 ms
constexpr double kWindowSeconds = double(kWindow) / kRate;
// A tone sounds in a window when its amplitude there is at least this part
// of the recording's steady level (-20 dB).
constexpr double kPresent = 0.1;
// Below this amplitude nothing counts as sound at all.
constexpr double kFloor = 0.002;

double Now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

void PrintTime(double t)
{
    std::printf("%.6f\n", t);
    std::fflush(stdout);
}

volatile std::sig_atomic_t g_stop = 0;
void OnStop(int)
{
    g_stop = 1;
}

// The file holds records: this header, then `frames` float samples.
struct ChunkHeader {
    double arrived;
    uint32_t segment;
    uint32_t frames;
    uint64_t endIndex; // samples of the segment up to the end of this chunk
};

// One connection's recording: a record stream that never follows the
// default source elsewhere (a desktop's sound settings move every stream
// that allows it), cut into fragments of the asked size as they arrive.
class LiveRecording {
public:
    LiveRecording(const char* source, unsigned fragment)
        : m_source(source && std::strcmp(source, "@DEFAULT_MONITOR@") != 0 ? source : nullptr)
        , m_fragment(fragment)
    {
        m_loop = pa_mainloop_new();
        m_context = pa_context_new(pa_mainloop_get_api(m_loop), "sound_probe");
        pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
    }
    ~LiveRecording()
    {
        if (m_stream) {
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
        }
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        pa_mainloop_free(m_loop);
    }

    // Runs the loop a while; false once the connection or the stream failed.
    bool step(std::vector<float>& pending)
    {
        if (pa_mainloop_iterate(m_loop, 0, nullptr) < 0)
            return false;
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
            return false;
        if (state == PA_CONTEXT_READY && !m_source && m_named.empty() && !m_asked) {
            // No source named: the default sink's monitor, by its name.
            m_asked = true;
            pa_operation_unref(pa_context_get_server_info(m_context, &LiveRecording::onServerInfo, this));
        }
        if (state == PA_CONTEXT_READY && !m_stream && (m_source || !m_named.empty()) && !connectStream())
            return false;
        if (m_stream) {
            const pa_stream_state_t s = pa_stream_get_state(m_stream);
            if (s == PA_STREAM_FAILED || s == PA_STREAM_TERMINATED) {
                std::fprintf(stderr, "the record stream of %s failed: %s\n", m_source ? m_source : m_named.c_str(),
                             pa_strerror(pa_context_errno(m_context)));
                return false;
            }
            const void* data = nullptr;
            size_t bytes = 0;
            while (s == PA_STREAM_READY && pa_stream_peek(m_stream, &data, &bytes) == 0 && bytes > 0) {
                const size_t n = bytes / sizeof(float);
                if (data)
                    pending.insert(pending.end(), static_cast<const float*>(data), static_cast<const float*>(data) + n);
                else
                    pending.insert(pending.end(), n, 0.0f); // a hole: silence
                pa_stream_drop(m_stream);
            }
        }
        usleep(1000);
        return true;
    }

private:
    bool connectStream()
    {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kRate, 1};
        m_stream = pa_stream_new(m_context, "monitor", &spec, nullptr);
        if (!m_stream)
            return false;
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        attr.fragsize = m_fragment * sizeof(float);
        // The source is held to, never moved along with the default; without
        // one named, the default sink's monitor.
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        return pa_stream_connect_record(m_stream, m_source ? m_source : m_named.c_str(), &attr, flags) == 0;
    }

    static void onServerInfo(pa_context*, const pa_server_info* info, void* self)
    {
        auto* recording = static_cast<LiveRecording*>(self);
        if (info && info->default_sink_name)
            recording->m_named = std::string(info->default_sink_name) + ".monitor";
        else
            recording->m_asked = false;
    }

    const char* m_source;
    std::string m_named;
    bool m_asked = false;
    unsigned m_fragment;
    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
};

int Record(const char* file, const char* source)
{
    std::FILE* out = std::fopen(file, "wb");
    if (!out) {
        std::fprintf(stderr, "cannot write %s: %s\n", file, std::strerror(errno));
        return 1;
    }
    std::signal(SIGTERM, OnStop);
    std::signal(SIGINT, OnStop);
    // The fragment asked for is also the latency the monitor asks of the
    // sink: 5 ms keeps what the monitor gets within a few ms of what the
    // sink plays. QY_LISTEN_FRAGMENT_MS asks for more, to see what a sink
    // running at a larger latency renders ahead of playing.
    unsigned fragment = kFragment;
    if (const char* ms = std::getenv("QY_LISTEN_FRAGMENT_MS"); ms && std::atoi(ms) > 0)
        fragment = unsigned(std::atoi(ms)) * (kRate / 1000);
    uint32_t segment = 0;
    bool said = false;
    while (!g_stop) {
        LiveRecording recording(source, fragment);
        std::vector<float> pending;
        uint64_t index = 0;
        bool any = false;
        while (!g_stop && recording.step(pending)) {
            size_t used = 0;
            const double arrived = Now();
            while (pending.size() - used >= fragment) {
                index += fragment;
                const ChunkHeader header{arrived, segment, fragment, index};
                std::fwrite(&header, sizeof header, 1, out);
                std::fwrite(pending.data() + used, sizeof(float), fragment, out);
                used += fragment;
                any = true;
            }
            if (used) {
                pending.erase(pending.begin(), pending.begin() + long(used));
                std::fflush(out);
                if (!said) {
                    std::printf("ready\n");
                    std::fflush(stdout);
                    said = true;
                }
            }
        }
        if (!g_stop) {
            std::fprintf(stderr, "recording lost\n");
            usleep(20000);
        }
        if (any)
            ++segment;
    }
    std::fclose(out);
    return 0;
}

int RunAndStamp(char** argv)
{
    const pid_t child = fork();
    if (child < 0)
        return 1;
    if (child == 0) {
        execvp(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    PrintTime(Now());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// The stamp is taken once a round trip after the release has come back, so
// the server has handled both events; the press came one round trip before.
int Click()
{
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot connect to the X server\n");
        return 1;
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    const xcb_window_t root = it.data->root;
    auto roundTrip = [&] { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); };
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, root, 0, 0, 0);
    roundTrip();
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, root, 0, 0, 0);
    roundTrip();
    const double t = Now();
    xcb_disconnect(c);
    PrintTime(t);
    return 0;
}

int Send(const char* path, const char* text)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || std::strlen(path) >= sizeof address.sun_path)
        return 1;
    std::strcpy(address.sun_path, path);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
        std::fprintf(stderr, "cannot connect to %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    const std::string line = std::string(text) + "\n";
    const double t = Now();
    if (write(fd, line.data(), line.size()) != ssize_t(line.size()))
        return 1;
    // The reply is awaited (at most a second) so that the peer has read the
    // command before the connection closes.
    timeval timeout{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    char reply[256];
    (void)!read(fd, reply, sizeof reply);
    close(fd);
    PrintTime(t);
    return 0;
}

int Beep(double hz)
{
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kRate, 1};
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.tlength = 2 * kFragment * sizeof(float);
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    int error = 0;
    pa_simple* out =
        pa_simple_new(nullptr, "sound_probe", PA_STREAM_PLAYBACK, nullptr, "beep", &spec, nullptr, &attr, &error);
    if (!out) {
        std::fprintf(stderr, "no sound server: %s\n", pa_strerror(error));
        return 1;
    }
    std::vector<float> block(kFragment, 0.0f);
    // Half a second of silence lets the stream settle into its latency.
    for (unsigned i = 0; i < kRate / 2 / kFragment; ++i)
        pa_simple_write(out, block.data(), block.size() * sizeof(float), &error);
    const pa_usec_t latency = pa_simple_get_latency(out, &error);
    const double at = Now() + latency / 1e6;
    unsigned n = 0;
    for (unsigned i = 0; i < kRate / 2 / kFragment; ++i) {
        for (float& s : block)
            s = float(0.3 * std::sin(2 * M_PI * hz * double(n++) / kRate));
        pa_simple_write(out, block.data(), block.size() * sizeof(float), &error);
    }
    std::fill(block.begin(), block.end(), 0.0f);
    for (unsigned i = 0; i < kRate / 4 / kFragment; ++i)
        pa_simple_write(out, block.data(), block.size() * sizeof(float), &error);
    pa_simple_drain(out, &error);
    pa_simple_free(out);
    std::printf("beep %.6f %.0f\n", at, hz);
    return 0;
}

// ---- analysis ----

struct Tones {
    double first = 0, step = 0;
    int count = 0;
    double Hz(int i) const { return first + step * i; }
};

std::optional<Tones> ParseTones(const char* text)
{
    Tones t;
    if (std::sscanf(text, "%lf:%lf:%d", &t.first, &t.step, &t.count) != 3 || t.count <= 0 || t.first <= 0)
        return std::nullopt;
    return t;
}

struct Window {
    double start = 0;
    double rms = 0;
    std::vector<double> amplitude; // one a tone
    std::vector<int> present;      // tone indices, loudest first
};

// Amplitude of a sine of frequency hz in the samples (Goertzel).
double Amplitude(const float* x, unsigned n, double hz)
{
    const double w = 2 * M_PI * hz / kRate;
    const double coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (unsigned i = 0; i < n; ++i) {
        const double s = x[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2 * std::sqrt(std::max(power, 0.0)) / n;
}

struct Recording {
    std::vector<Window> windows;
    double level = 0; // steady amplitude of a tone
};

std::optional<Recording> Load(const char* file, const Tones& tones)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file);
        return std::nullopt;
    }
    struct Chunk {
        ChunkHeader h;
        std::vector<float> s;
        double base = 0; // monotonic time of the segment's sample 0
    };
    std::vector<Chunk> chunks;
    for (;;) {
        Chunk c;
        if (!in.read(reinterpret_cast<char*>(&c.h), sizeof c.h))
            break;
        if (c.h.frames > 10 * kRate)
            break;
        c.s.resize(c.h.frames);
        if (!in.read(reinterpret_cast<char*>(c.s.data()), std::streamsize(c.h.frames * sizeof(float))))
            break;
        chunks.push_back(std::move(c));
    }
    // Each chunk's base: the smallest arrival-minus-duration among the chunks
    // of its segment that arrived within a second of it.
    for (size_t k = 0; k < chunks.size(); ++k) {
        double best = 1e300;
        for (size_t j = k; j-- > 0;) {
            if (chunks[j].h.segment != chunks[k].h.segment || chunks[k].h.arrived - chunks[j].h.arrived > 1)
                break;
            best = std::min(best, chunks[j].h.arrived - double(chunks[j].h.endIndex) / kRate);
        }
        for (size_t j = k; j < chunks.size(); ++j) {
            if (chunks[j].h.segment != chunks[k].h.segment || chunks[j].h.arrived - chunks[k].h.arrived > 1)
                break;
            best = std::min(best, chunks[j].h.arrived - double(chunks[j].h.endIndex) / kRate);
        }
        chunks[k].base = best;
    }
    Recording r;
    std::vector<float> buffer;
    double bufferStart = 0;
    uint64_t bufferIndex = 0;
    uint32_t segment = uint32_t(-1);
    for (const Chunk& c : chunks) {
        if (c.h.segment != segment) {
            buffer.clear();
            segment = c.h.segment;
        }
        if (buffer.empty()) {
            bufferIndex = c.h.endIndex - c.h.frames;
            bufferStart = c.base + double(bufferIndex) / kRate;
        }
        buffer.insert(buffer.end(), c.s.begin(), c.s.end());
        while (buffer.size() >= kWindow) {
            Window w;
            w.start = bufferStart;
            double sum = 0;
            for (unsigned i = 0; i < kWindow; ++i)
                sum += double(buffer[i]) * buffer[i];
            w.rms = std::sqrt(sum / kWindow);
            for (int t = 0; t < tones.count; ++t)
                w.amplitude.push_back(Amplitude(buffer.data(), kWindow, tones.Hz(t)));
            r.windows.push_back(std::move(w));
            buffer.erase(buffer.begin(), buffer.begin() + kWindow);
            bufferIndex += kWindow;
            bufferStart = c.base + double(bufferIndex) / kRate;
        }
    }
    // The steady level: the 90th percentile of each sounding window's loudest
    // tone.
    std::vector<double> loudest;
    for (const Window& w : r.windows) {
        const double m = w.amplitude.empty() ? 0 : *std::max_element(w.amplitude.begin(), w.amplitude.end());
        if (m > kFloor)
            loudest.push_back(m);
    }
    if (!loudest.empty()) {
        std::sort(loudest.begin(), loudest.end());
        r.level = loudest[loudest.size() * 9 / 10];
    }
    const double threshold = std::max(kFloor, kPresent * r.level);
    for (Window& w : r.windows) {
        for (int t = 0; t < tones.count; ++t)
            if (w.amplitude[t] >= threshold)
                w.present.push_back(t);
        std::sort(w.present.begin(), w.present.end(), [&](int a, int b) { return w.amplitude[a] > w.amplitude[b]; });
    }
    return r;
}

int Windows(const char* file, const Tones& tones)
{
    const auto r = Load(file, tones);
    if (!r)
        return 1;
    for (const Window& w : r->windows) {
        std::printf("%.6f %.4f", w.start, w.rms);
        for (int t : w.present)
            std::printf(" %d", t);
        std::printf("\n");
    }
    return 0;
}

struct PressMark {
    std::string label;
    double at = 0;
};

// A run of places around one: its song, from the second before it (where a
// window across the change of second can show a trace of the neighbouring
// tone) to two seconds after it (a place plays on into its next seconds while
// a press takes effect).
struct Run {
    int song = -1, at = 0;
    bool Holds(int tone, int perSong) const
    {
        return song >= 0 && tone / perSong == song && tone % perSong >= at - 1 && tone % perSong <= at + 2;
    }
};

std::string PlaceText(int tone, int perSong)
{
    if (tone < 0)
        return "-";
    return std::to_string(tone / perSong) + "." + std::to_string(tone % perSong);
}

int Analyse(const char* file, const Tones& tones, int perSong, const char* pressFile)
{
    const auto r = Load(file, tones);
    if (!r)
        return 1;
    std::vector<PressMark> presses;
    std::ifstream in(pressFile);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        PressMark p;
        if (fields >> p.label >> p.at)
            presses.push_back(p);
    }
    const auto& ws = r->windows;
    const double level = r->level;
    // The part of a window a tone filled, from its amplitude there.
    auto filled = [&](const Window& w, int tone) { return std::clamp(w.amplitude[tone] / level, 0.0, 1.0); };
    auto holdsAny = [&](const Window& w, const Run& run) {
        for (int t : w.present)
            if (run.Holds(t, perSong))
                return t;
        return -1;
    };
    std::printf("# level %.4f, %zu windows\n", level, ws.size());
    std::printf("# label time before after new_ms gone_ms two_places\n");
    for (size_t k = 0; k < presses.size(); ++k) {
        const double at = presses[k].at;
        // Up to the next press, and at most 2 s.
        const double until = std::min(k + 1 < presses.size() ? presses[k + 1].at - 0.05 : 1e300, at + 2.0);
        // What sounded before: the loudest tone over the windows of the
        // 150 ms that end at the press.
        std::map<int, double> before;
        for (const Window& w : ws)
            if (w.start >= at - 0.15 && w.start + kWindowSeconds <= at)
                for (int t : w.present)
                    before[t] += w.amplitude[t];
        Run old;
        int oldTone = -1;
        double best = 0;
        for (auto [t, sum] : before)
            if (sum > best) {
                best = sum;
                oldTone = t;
            }
        if (oldTone >= 0)
            old = {oldTone / perSong, oldTone % perSong};
        // The new sound: the first tone after the press outside the old run.
        int newTone = -1;
        double newAt = NAN;
        Run fresh;
        for (const Window& w : ws) {
            if (w.start + kWindowSeconds <= at || w.start >= until)
                continue;
            for (int t : w.present)
                if (!old.Holds(t, perSong)) {
                    newTone = t;
                    break;
                }
            if (newTone >= 0) {
                newAt = w.start + kWindowSeconds * (1 - filled(w, newTone));
                fresh = {newTone / perSong, newTone % perSong};
                break;
            }
        }
        // The old sound gone: after the last window since the press that
        // held the old run.
        double goneAt = NAN;
        if (old.song >= 0) {
            goneAt = at;
            for (const Window& w : ws) {
                if (w.start + kWindowSeconds <= at || w.start >= until)
                    continue;
                const int t = holdsAny(w, old);
                if (t >= 0)
                    goneAt = w.start + kWindowSeconds * filled(w, t);
            }
            // Still sounding at the end of the span: it never went.
            if (goneAt >= until - kWindowSeconds - 1e-9)
                goneAt = NAN;
        }
        int two = 0;
        if (old.song >= 0 && fresh.song >= 0)
            for (const Window& w : ws)
                if (w.start + kWindowSeconds > at && w.start < until && holdsAny(w, old) >= 0 &&
                    holdsAny(w, fresh) >= 0)
                    ++two;
        auto ms = [](double from, double to) {
            return std::isnan(to) ? std::string("-") : std::to_string(int(std::lround((to - from) * 1000)));
        };
        std::printf("%s %.6f %s %s %s %s %d\n", presses[k].label.c_str(), at, PlaceText(oldTone, perSong).c_str(),
                    PlaceText(newTone, perSong).c_str(), ms(at, newAt).c_str(), ms(at, goneAt).c_str(), two);
    }
    return 0;
}

int Usage()
{
    std::fprintf(stderr, "usage: sound_probe now | click | press COMMAND... | send SOCKET TEXT | record FILE [SOURCE]\n"
                         "       | windows FILE TONES | analyse FILE TONES PER-SONG PRESSES | beep [HZ]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    if (command == "now") {
        PrintTime(Now());
        return 0;
    }
    if (command == "click" && argc == 2)
        return Click();
    if (command == "press" && argc >= 3)
        return RunAndStamp(argv + 2);
    if (command == "send" && argc == 4)
        return Send(argv[2], argv[3]);
    if (command == "record" && (argc == 3 || argc == 4))
        return Record(argv[2], argc == 4 ? argv[3] : "@DEFAULT_MONITOR@");
    if (command == "beep")
        return Beep(argc >= 3 ? std::atof(argv[2]) : 1000.0);
    if ((command == "windows" && argc == 4) || (command == "analyse" && argc == 6)) {
        const auto tones = ParseTones(argv[3]);
        if (!tones) {
            std::fprintf(stderr, "TONES is FIRST:STEP:COUNT, not '%s'\n", argv[3]);
            return 2;
        }
        if (command == "windows")
            return Windows(argv[2], *tones);
        const int perSong = std::atoi(argv[4]);
        if (perSong <= 0)
            return Usage();
        return Analyse(argv[2], *tones, perSong, argv[5]);
    }
    return Usage();
}
