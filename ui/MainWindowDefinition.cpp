/*
 * Holds the main window as constant tables and hands them out through accessors; nothing here
 * creates a window or runs a handler. The tables refer to each other by text and by id: a control
 * names its parent, a binding names a control or the window, and menu entries and bindings carry a
 * Handler value. The compiler checks the ids but not the names, so renaming a control means
 * changing its children's parent fields and its bindings too. Row order has meaning in two tables:
 * stacking for the controls, nesting for the menu.
 */
#include "ui/MainWindowDefinition.h"

namespace ui {
namespace {

// The name is the one the window's own rows in kBindings use, so the two must change together.
// Controls have fixed pixel positions and no rule for stretching, which fits a window that can be
// neither resized nor maximised. The height is the outer one: the list box ends at 125 + 84 = 209,
// and the other 55 of the 264 pixels are left for the title bar, menu bar and borders.
constexpr WindowSettings kWindow{
    .name = "MainWindow",
    .caption = "欢迎使用青柚MP3播放器",
    .outerWidth = 292,
    .outerHeight = 264,
    .resizable = false,
    .minimiseButton = true,
    .maximiseButton = false,
    .background = 0xFFFFFF,
    .icon = ":/skin/program.ico",
    .escCloses = true,
    .taskbarButton = true,
    .alwaysOnTop = false,
};

using K = ControlKind;
// Must match the name of the picture box row exactly. That row comes after its children, so a
// parent cannot be assumed to be built before the rows that name it. Its place also matters for
// stacking: window-level labels stand before it so as to lie above the box. Among its children the
// "-" label, at 181 and 16 wide, stands before the volume bar that also starts at 181, and so
// covers the bar's left end.
constexpr const char* kBox = "图片框1";

// In stacking order: among controls of one parent, an earlier row lies above
// every later one.
// clang-format off
constexpr ControlDef kControls[] = {
    {.name = "透明标签8", .kind = K::TransparentLabel, .parent = nullptr, .left = 224, .top = 42, .width = 51, .height = 24,
     .caption = "音量调节", .align = Align::Right},
    {.name = "透明标签_模式", .kind = K::TransparentLabel, .parent = nullptr, .left = 5, .top = 45, .width = 158, .height = 24},
    {.name = "透明标签_歌曲名称", .kind = K::TransparentLabel, .parent = nullptr, .left = 7, .top = 0, .width = 272, .height = 32},
    {.name = "标签4", .kind = K::Label, .parent = nullptr, .left = 2, .top = 40, .width = 279, .height = 30,
     .frame = Frame::Raised, .picture = ":/skin/sky_lower.jpg"},
    {.name = "标签3", .kind = K::Label, .parent = kBox, .left = 0, .top = 1, .width = 279, .height = 30,
     .frame = Frame::Raised, .picture = ":/skin/sky_upper.jpg"},
    {.name = "透明标签7", .kind = K::TransparentLabel, .parent = nullptr, .left = 232, .top = 78, .width = 48, .height = 24,
     .caption = "退出播放", .align = Align::Center},
    {.name = "透明标签6", .kind = K::TransparentLabel, .parent = nullptr, .left = 166, .top = 78, .width = 24, .height = 24,
     .caption = "静音", .align = Align::Center},
    {.name = "透明标签5", .kind = K::TransparentLabel, .parent = nullptr, .left = 126, .top = 77, .width = 36, .height = 24,
     .caption = "下一首", .align = Align::Center},
    {.name = "透明标签4", .kind = K::TransparentLabel, .parent = nullptr, .left = 98, .top = 77, .width = 24, .height = 24,
     .caption = "继续", .align = Align::Center},
    {.name = "透明标签3", .kind = K::TransparentLabel, .parent = nullptr, .left = 68, .top = 77, .width = 24, .height = 24,
     .caption = "暂停", .align = Align::Center},
    {.name = "透明标签2", .kind = K::TransparentLabel, .parent = kBox, .left = 38, .top = 75, .width = 24, .height = 24,
     .caption = "播放", .align = Align::Center},
    {.name = "透明标签1", .kind = K::TransparentLabel, .parent = kBox, .left = -2, .top = 74, .width = 36, .height = 24,
     .caption = "上一首", .align = Align::Center},
    {.name = "标签2", .kind = K::Label, .parent = nullptr, .left = 263, .top = 71, .width = 16, .height = 8,
     .caption = "+", .align = Align::Center, .fontHeight = 14, .bold = true},
    {.name = "标签1", .kind = K::Label, .parent = kBox, .left = 181, .top = 70, .width = 16, .height = 8,
     .caption = "-", .align = Align::Center, .fontHeight = 16, .bold = true},
    {.name = "时钟1", .kind = K::Timer, .parent = nullptr, .left = 0, .top = 0, .width = 0, .height = 0, .interval = 0},
    {.name = "横向滚动条1", .kind = K::HScrollBar, .parent = kBox, .left = 181, .top = 71, .width = 97, .height = 8,
     .accessibleName = "音量调节", .minimum = 0, .maximum = 100, .pageStep = 5, .lineStep = 1, .position = 100,
     .tracking = true},
    {.name = "图形按钮_退出", .kind = K::PictureButton, .parent = kBox, .left = 249, .top = 100, .width = 18, .height = 18,
     .normalPicture = ":/skin/exit_normal.ico", .hoverPicture = ":/skin/exit_hover.ico", .accessibleName = "退出播放"},
    {.name = "图形按钮_静音", .kind = K::PictureButton, .parent = kBox, .left = 166, .top = 99, .width = 18, .height = 18,
     .normalPicture = ":/skin/mute_normal.ico", .hoverPicture = ":/skin/mute_hover.ico", .accessibleName = "静音"},
    {.name = "图形按钮_继续", .kind = K::PictureButton, .parent = kBox, .left = 101, .top = 99, .width = 18, .height = 18,
     .normalPicture = ":/skin/resume_normal.ico", .hoverPicture = ":/skin/resume_hover.ico", .accessibleName = "继续"},
    {.name = "图形按钮_暂停", .kind = K::PictureButton, .parent = kBox, .left = 69, .top = 99, .width = 18, .height = 18,
     .normalPicture = ":/skin/pause_normal.ico", .hoverPicture = ":/skin/pause_hover.ico", .accessibleName = "暂停"},
    {.name = "图形按钮_下一首", .kind = K::PictureButton, .parent = kBox, .left = 133, .top = 99, .width = 21, .height = 21,
     .normalPicture = ":/skin/next_normal.ico", .hoverPicture = ":/skin/next_hover.ico", .accessibleName = "下一首"},
    {.name = "图形按钮_上一首", .kind = K::PictureButton, .parent = kBox, .left = 6, .top = 98, .width = 19, .height = 21,
     .normalPicture = ":/skin/previous_normal.ico", .hoverPicture = ":/skin/previous_hover.ico", .accessibleName = "上一首"},
    {.name = "图形按钮_播放", .kind = K::PictureButton, .parent = kBox, .left = 35, .top = 96, .width = 24, .height = 24,
     .normalPicture = ":/skin/play_normal.ico", .hoverPicture = ":/skin/play_hover.ico", .accessibleName = "播放"},
    {.name = "列表框1", .kind = K::ListBox, .parent = nullptr, .left = 0, .top = 125, .width = 283, .height = 84,
     .fontHeight = 12, .background = 0xFFFFFF, .accessibleName = "歌曲列表", .tabStop = true},
    {.name = "滑块条1", .kind = K::Slider, .parent = kBox, .left = -9, .top = 21, .width = 288, .height = 32,
     .frame = Frame::Sunken, .accessibleName = "播放进度", .minimum = 1, .maximum = 100, .pageStep = 1, .lineStep = 1,
     .position = 1, .tabStop = true},
    {.name = "图片框1", .kind = K::PictureBox, .parent = nullptr, .left = 0, .top = 0, .width = 286, .height = 121,
     .frame = Frame::Sunken, .background = 0xFFFFFF},
    {.name = "媒体播放1", .kind = K::MediaPlayer, .parent = nullptr, .left = 0, .top = 0, .width = 0, .height = 0},
};
// clang-format on

using H = Handler;
// A tree written flat: a level 1 row belongs to the nearest level 0 row above it, so the three
// mode rows hang under "播放模式". Moving a title, or putting a new one between commands, changes
// which menu those commands fall under. Titles carry H::None because they open a menu and run
// nothing themselves.
constexpr MenuEntryDef kMenu[] = {
    {0, "添加歌曲", H::None},
    {1, "打开歌曲文件夹", H::ChooseSongFolder},
    {0, "作者", H::None},
    {1, "说明", H::ShowAbout},
    {0, "快捷键", H::None},
    {1, "快捷键说明", H::ShowHotkeyHelp},
    {0, "播放模式", H::None},
    {1, "单曲循环模式", H::SelectSingleLoopMode},
    {1, "列表循环模式", H::SelectListLoopMode},
    {1, "顺序播放模式", H::SelectSequentialMode},
    {0, "退出", H::None},
    {1, "退出播放器", H::ExitPlayer},
};

using E = Event;
// Each row joins a control's name and an event to a handler; a misspelt name still compiles.
// HideWhenMinimised hangs on Moved because that event includes minimising, but it also arrives for
// ordinary moves and once after Created, so the handler cannot take it as proof of minimising. The
// labels "标签1" and "标签2", seen as "-" and "+", double as receivers of Feedback. The timer starts
// with interval 0, which is off, so Tick needs an interval to be set first.
constexpr BindingDef kBindings[] = {
    {"MainWindow", E::Created, H::OnWindowCreated},
    {"MainWindow", E::Moved, H::HideWhenMinimised},
    {"MainWindow", E::TrayIcon, H::OnTrayIconEvent},
    {"图形按钮_播放", E::Clicked, H::PlayCurrentSong},
    {"图形按钮_暂停", E::Clicked, H::TogglePausePlayback},
    {"图形按钮_继续", E::Clicked, H::ResumePlayback},
    {"图形按钮_上一首", E::Clicked, H::PlayPreviousSong},
    {"图形按钮_下一首", E::Clicked, H::PlayNextSong},
    {"图形按钮_静音", E::Clicked, H::ToggleMute},
    {"图形按钮_退出", E::Clicked, H::ExitPlayer},
    {"标签1", E::Feedback, H::OnProgressReport},
    {"标签2", E::Feedback, H::OnHotkeyFeedback},
    {"时钟1", E::Tick, H::OnTimerTick},
    {"滑块条1", E::LeftButtonDown, H::OnProgressMouseDown},
    {"滑块条1", E::PositionChanged, H::OnProgressSeek},
    {"横向滚动条1", E::PositionChanged, H::OnVolumeChanged},
};

} // namespace

// The table is a compile-time constant with static lifetime, so the reference stays valid for the
// whole run and can be used even while other globals are being initialised.
const WindowSettings& Window()
{
    return kWindow;
}

// The span takes its length from the array, so a new row needs no count changed. Callers must keep
// the order, as it is the stacking order.
std::span<const ControlDef> Controls()
{
    return kControls;
}

// Has to be walked from the front, since a command's title is known only from the rows before it.
std::span<const MenuEntryDef> Menu()
{
    return kMenu;
}

// Names in these rows are to be looked up among the controls and the window's own name.
std::span<const BindingDef> Bindings()
{
    return kBindings;
}

} // namespace ui
