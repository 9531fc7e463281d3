#pragma once

#include <span>

// The main window as plain data: its settings, its controls in stacking
// order, its menu bar and the events bound to the player's handlers. The
// toolkit builds the live window from these tables; changing the layout is
// changing a row here.
namespace ui {

enum class ControlKind {
    PictureBox,
    Label,
    TransparentLabel,
    PictureButton,
    ListBox,
    HScrollBar,
    Slider,
    Timer,
    MediaPlayer,
};

enum class Align { Left, Center, Right };

enum class Frame { None, Raised, Sunken };

// The player's handlers, by id, so that this data needs no player header.
enum class Handler {
    None,
    OnWindowCreated,
    ExitPlayer,
    ChooseSongFolder,
    PlayCurrentSong,
    PlayNextSong,
    PlayPreviousSong,
    ResumePlayback,
    TogglePausePlayback,
    SelectSingleLoopMode,
    SelectListLoopMode,
    SelectSequentialMode,
    OnProgressReport,
    OnTimerTick,
    OnProgressMouseDown,
    OnProgressSeek,
    OnVolumeChanged,
    ToggleMute,
    OnHotkeyFeedback,
    HideWhenMinimised,
    OnTrayIconEvent,
    ShowAbout,
    ShowHotkeyHelp,
};

enum class Event {
    Created,        // window: once, after every control exists
    Moved,          // window: any move, minimising included; once after created
    TrayIcon,       // window: [operation]
    Clicked,        // picture button
    Feedback,       // label: [first, second]
    Tick,           // timer
    LeftButtonDown, // slider: [x, y, key state]
    PositionChanged // slider, scroll bar
};

struct WindowSettings {
    const char* name;
    const char* caption;
    int outerWidth;
    int outerHeight;
    bool resizable;
    bool minimiseButton;
    bool maximiseButton;
    unsigned background; // 0xRRGGBB
    const char* icon;    // picture resource
    bool escCloses;
    bool taskbarButton;
    bool alwaysOnTop;
};

struct ControlDef {
    const char* name;
    ControlKind kind;
    const char* parent; // nullptr: the window's client area
    int left;
    int top;
    int width;
    int height;
    const char* caption = "";
    Align align = Align::Left;
    int fontHeight = 0; // pixels; 0: the default GUI font
    bool bold = false;
    Frame frame = Frame::None;
    unsigned background = 0xFFFFFFFF;    // 0xRRGGBB; all ones: the kind's own
    const char* picture = nullptr;       // label background, tiled
    const char* normalPicture = nullptr; // picture button
    const char* hoverPicture = nullptr;  // picture button, hover and pressed
    const char* accessibleName = nullptr;
    int minimum = 0;
    int maximum = 0;
    int pageStep = 0;
    int lineStep = 0;
    int position = 0;
    bool tracking = false;
    bool tabStop = false;
    int interval = 0; // timer, ms; 0 is off
};

struct MenuEntryDef {
    int level; // 0: a title of the menu bar; 1: a command of the title above
    const char* caption;
    Handler handler;
};

struct BindingDef {
    const char* control; // a control's name, or the window's
    Event event;
    Handler handler;
};

const WindowSettings& Window();
std::span<const ControlDef> Controls();
std::span<const MenuEntryDef> Menu();
std::span<const BindingDef> Bindings();

} // namespace ui
