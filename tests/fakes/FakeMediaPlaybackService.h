#pragma once

#include "platform/media/MediaPlaybackService.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// A media service for the player's tests. The test decides what opens, how
// long each song is and when time passes; the fake records what it was asked.
// Its results follow the real engine's rules (the contract test in
// tests/media runs the same cases against both).
class FakeMediaPlaybackService : public MediaPlaybackService {
public:
    bool Open(const std::string& path) override;
    bool Play(int startMs) override;
    int GetPosition() override;
    int GetLength() override;
    bool TogglePause() override;
    bool SetVolume(int left, int right) override;
    bool GetVolume(int& left, int& right) override;
    bool IsPaused() const override { return m_paused; }
    const std::string& OpenPath() const override { return m_path; }

    // Moves the position on by ms if the song is playing, stopping at its end.
    void advance(int ms);
    // Sets the position of the open song directly (clamped to 0..length).
    void setPosition(int ms);

    bool isOpen() const { return m_open; }
    bool isPlaying() const { return m_playing; }

    // Knobs: these paths never open; the length a song gets when it opens.
    std::set<std::string> unopenablePaths;
    int defaultLengthMs = 180000;
    std::map<std::string, int> lengths;

    // Logs: every path passed to Open (failed ones too), every Play argument,
    // the number of TogglePause calls, every SetVolume pair.
    std::vector<std::string> opened;
    std::vector<int> plays;
    int togglePauses = 0;
    std::vector<std::pair<int, int>> volumeCalls;

private:
    bool m_open = false;
    bool m_playing = false;
    bool m_paused = false;
    std::string m_path;
    int m_positionMs = 0;
    int m_lengthMs = 0;
    // The volume last applied; a newly opened song keeps it.
    int m_left = 100;
    int m_right = 100;
};
