#pragma once

#include "platform/files/FileSearch.h"
#include "platform/files/SongPaths.h"

#include <QByteArray>
#include <QIcon>
#include <QMetaType>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class Dialogs;
class HotkeyService;
class Label;
class ListBox;
class MainWindow;
class MediaControl;
class MediaPlaybackService;
class ScrollBar;
class Slider;
class Timer;
class TransparentLabel;
struct PlannedHotkey;

// The controls the player reads and writes, by their names in the window.
struct PlayerControls {
    MainWindow* window = nullptr;
    ListBox* 列表框1 = nullptr;
    TransparentLabel* 透明标签_歌曲名称 = nullptr;
    TransparentLabel* 透明标签_模式 = nullptr;
    Slider* 滑块条1 = nullptr;
    ScrollBar* 横向滚动条1 = nullptr;
    Timer* 时钟1 = nullptr;
    Label* 标签1 = nullptr;
    Label* 标签2 = nullptr;
    MediaControl* 媒体播放1 = nullptr;
};

// The system services the player calls besides its controls.
struct PlayerServices {
    Dialogs* dialogs = nullptr;
    HotkeyService* hotkeys = nullptr;
    QIcon programIcon;
    // The path of the settings file, worked out anew by every handler that
    // reads or writes it.
    std::function<QString()> settingsFile;
};

// What a list item keeps besides its text: the folder it was listed from
// and the name's bytes as the file system holds them.
struct SongItem {
    QByteArray folder;
    QByteArray name;
};
Q_DECLARE_METATYPE(SongItem)

// The player's behaviour: the handlers bound to the window's events and the
// subroutines they share. Its state lives in the controls (the playlist and
// the current song in the list, the mode in the mode caption, the volume in
// the bar, the progress in the slider); the members below are the player's
// few globals.
class Player {
public:
    Player(const PlayerControls& controls, PlayerServices services);

    // Start-up and shutdown.
    void OnWindowCreated();
    void ExitPlayer();
    void ReleaseGlobals();

    // The playlist and the song folder.
    void ChooseSongFolder();
    void ScanSongFolder(const QString& folder, FoundName& name);
    std::string SongPath(int index) const;
    // Folders and songs named from outside the window (the command line, a
    // drop, the desktop's media controls), in the order named: each folder
    // not yet listed from itself is listed as the folder menu lists one,
    // key 路径 then names the last folder, and the first song named is
    // selected and played as the play button plays it.
    void OpenSongTargets(const std::vector<SongTarget>& targets);

    // Playback and play modes.
    void PlayCurrentSong();
    void PlayNextSong();
    void PlayPreviousSong();
    void ResumePlayback();
    void TogglePausePlayback();
    void SelectSingleLoopMode();
    void SelectListLoopMode();
    void SelectSequentialMode();
    void OnProgressReport(int elapsed, int total);
    // Back to the open song's very start, which the slider (1 s at the
    // least) cannot reach, paused there as the pause button pauses.
    void StopPlayback();

    // What the player shows and plays, for the views outside the window.
    // The play mode, as the mode caption names it; Other for a caption that
    // names none of the three.
    enum class PlayMode { SingleLoop, ListLoop, Sequential, Other };
    PlayMode CurrentPlayMode() const;
    // A song is open, not paused and short of its end.
    bool IsPlaying() const;

    // Progress, seeking and volume.
    void OnTimerTick();
    void OnProgressMouseDown(int x, int y, int keys);
    void OnProgressSeek();
    void OnVolumeChanged();
    void ToggleMute();

    // Hotkeys, tray and help texts.
    void OnHotkeyFeedback(int id, int second);
    void HideWhenMinimised();
    void OnTrayIconEvent(int operation);
    void ToggleMainWindow();
    void ShowAbout();
    void ShowHotkeyHelp();

    // The player's globals.
    QString SongFolder;
    int SavedVolume = 0;
    int MuteVolume = 0;
    int HotkeyIdMinimise = 0;
    int HotkeyIdNext = 0;
    int HotkeyIdPrevious = 0;
    int ElapsedSeconds = 0;
    int TotalSeconds = 0;
    FoundName FoundFileName;

private:
    MediaPlaybackService& media() const;
    QString iniFile() const { return m_services.settingsFile(); }
    // Writes the selected item's text into the song label.
    void showSelectedSong();
    // Opens and names the selected item, the common step of next, previous
    // and the list modes' wrap.
    void openSelected();
    // Plays the open song from startMs (-1: from where it stands) and
    // pauses it there at once.
    void pauseAt(int startMs);
    // The index of the first item listed as target's song, -1 for none.
    int listedSong(const SongTarget& target) const;

    PlayerControls m_c;
    PlayerServices m_services;
    // A mute holds across ticks until the mute button is pressed again or the
    // volume bar is moved. GUI thread only.
    bool m_muted = false;
};

// The three hotkeys OnWindowCreated registers, named and described for a
// desktop that shows them (the descriptions are the hotkey help's).
std::vector<PlannedHotkey> PlayerHotkeys();

// The section and keys of the settings file.
inline constexpr char kIniSection[] = "配置";
inline constexpr char kIniKeyFolder[] = "路径";
inline constexpr char kIniKeyVolume[] = "路径2";
