// Starts a program and prints how long it took until a window of its own
// was viewable on the X server, then (optionally) what it holds in memory a
// while after the launch, and ends it.
//
// Usage: qy-start-timer [--idle-ms N] [--maps FILE] [--smaps FILE] COMMAND [ARGS...]
// Prints one line: "mapped_ms=T" and, with --idle-ms, " anon_kib=A pss_kib=P rss_kib=R
// threads=N" read N ms after the launch. --maps writes the paths of the
// files the program has mapped at that moment, one a line; --smaps copies
// its /proc/PID/smaps. Ends with 0 when the window came, 1 when the program
// ended or 20 s passed first.
//
// The window is found through the window manager's client list and each
// client's _NET_WM_PID, checked every millisecond: a poll of the X server
// costs a round trip, far less than the spawn of a tool per check.

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

std::vector<xcb_window_t> windowList(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property)
{
    std::vector<xcb_window_t> out;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_ATOM_WINDOW, 0, 4096), nullptr);
    if (reply && reply->format == 32) {
        const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        out.assign(ids, ids + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return out;
}

long windowPid(xcb_connection_t* c, xcb_window_t w, xcb_atom_t pidAtom)
{
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    long pid = -1;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
        pid = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return pid;
}

bool viewable(xcb_connection_t* c, xcb_window_t w)
{
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    const bool yes = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return yes;
}

// The value of a "Name:   N kB" line of a /proc file, or -1.
long procField(const std::string& file, const std::string& name)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(name + ":", 0) == 0)
            return std::atol(line.c_str() + name.size() + 1);
    return -1;
}

void writeMaps(pid_t pid, const char* file)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> paths;
    std::string line;
    while (std::getline(in, line)) {
        const size_t slash = line.find(" /");
        if (slash != std::string::npos && line.find(" (deleted)") == std::string::npos)
            paths.insert(line.substr(slash + 1));
    }
    std::ofstream out(file);
    for (const std::string& p : paths)
        out << p << '\n';
}

void endChild(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

} // namespace

int main(int argc, char** argv)
{
    long idleMs = -1;
    const char* mapsFile = nullptr;
    const char* smapsFile = nullptr;
    int first = 1;
    while (first + 1 < argc && argv[first][0] == '-' && argv[first][1] == '-') {
        if (std::strcmp(argv[first], "--idle-ms") == 0)
            idleMs = std::atol(argv[first + 1]);
        else if (std::strcmp(argv[first], "--maps") == 0)
            mapsFile = argv[first + 1];
        else if (std::strcmp(argv[first], "--smaps") == 0)
            smapsFile = argv[first + 1];
        else
            break;
        first += 2;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: qy-start-timer [--idle-ms N] [--maps FILE] [--smaps FILE] COMMAND [ARGS...]\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "qy-start-timer: no X display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t clients = atom(c, "_NET_CLIENT_LIST");
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
    std::set<xcb_window_t> before;
    for (xcb_window_t w : windowList(c, root, clients))
        before.insert(w);

    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[first], argv + first);
        std::fprintf(stderr, "qy-start-timer: cannot run %s: %s\n", argv[first], std::strerror(errno));
        _exit(127);
    }

    std::map<xcb_window_t, long> pids;
    double mappedMs = -1;
    while (mappedMs < 0 && Clock::now() - start < std::chrono::seconds(20)) {
        for (xcb_window_t w : windowList(c, root, clients)) {
            if (before.count(w))
                continue;
            auto known = pids.find(w);
            if (known == pids.end() || known->second < 0)
                known = pids.insert_or_assign(w, windowPid(c, w, pidAtom)).first;
            if (known->second == pid && viewable(c, w)) {
                mappedMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                break;
            }
        }
        if (mappedMs >= 0 || waitpid(pid, nullptr, WNOHANG) == pid)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (mappedMs < 0) {
        std::printf("mapped_ms=timeout\n");
        endChild(pid);
        return 1;
    }
    std::printf("mapped_ms=%.1f", mappedMs);
    if (idleMs >= 0) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(idleMs));
        const std::string proc = "/proc/" + std::to_string(pid);
        const std::string rollup = proc + "/smaps_rollup";
        std::printf(" anon_kib=%ld pss_kib=%ld rss_kib=%ld threads=%ld", procField(rollup, "Anonymous"),
                    procField(rollup, "Pss"), procField(rollup, "Rss"), procField(proc + "/status", "Threads"));
        if (mapsFile)
            writeMaps(pid, mapsFile);
        if (smapsFile) {
            std::ifstream in(proc + "/smaps");
            std::ofstream(smapsFile) << in.rdbuf();
        }
    }
    std::printf("\n");
    std::fflush(stdout);
    endChild(pid);
    xcb_disconnect(c);
    return 0;
}
