// The built main window against the layout it must have: every control's
// kind, parent, rectangle and stacking, the initial values, the menu bar and
// the window's own settings.
#include "platform/toolkit/controls/Label.h"
#include "platform/toolkit/controls/ListBox.h"
#include "platform/toolkit/controls/MainWindow.h"
#include "platform/toolkit/controls/MediaControl.h"
#include "platform/toolkit/controls/PictureBox.h"
#include "platform/toolkit/controls/PictureButton.h"
#include "platform/toolkit/controls/ScrollBar.h"
#include "platform/toolkit/controls/Slider.h"
#include "platform/toolkit/controls/Timer.h"
#include "platform/toolkit/controls/TransparentLabel.h"
#include "tests/fakes/PlayerFixture.h"

#include <QApplication>
#include <QListWidget>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Holds the expected window as a table and compares the built controls with it. The first two
// tests walk kLayout, using hasKind to turn a row's kind into a cast, and the later ones look
// single controls up by name through find. Most tests build their own started PlayerFixture, so
// they see the values a fresh start leaves. The last one calls BuildMainWindow directly, with one
// bad binding added, to see the build refused.
enum Kind { TLabel, Lbl, Button, List, Bar, Sld, Box, Tmr, Media };

struct Row {
    const char* name;
    Kind kind;
    bool inBox; // parent is the picture box, else the window
    // Relative to the parent's client area, so x may be negative, as with the slider at -9. Left
    // empty for the timer and the media control, whose rectangles are not compared.
    QRect rect;
};

// The layout, in stacking order (topmost first among one parent's controls).
const Row kLayout[] = {
    {"透明标签8", TLabel, false, {224, 42, 51, 24}},
    {"透明标签_模式", TLabel, false, {5, 45, 158, 24}},
    {"透明标签_歌曲名称", TLabel, false, {7, 0, 272, 32}},
    {"标签4", Lbl, false, {2, 40, 279, 30}},
    {"标签3", Lbl, true, {0, 1, 279, 30}},
    {"透明标签7", TLabel, false, {232, 78, 48, 24}},
    {"透明标签6", TLabel, false, {166, 78, 24, 24}},
    {"透明标签5", TLabel, false, {126, 77, 36, 24}},
    {"透明标签4", TLabel, false, {98, 77, 24, 24}},
    {"透明标签3", TLabel, false, {68, 77, 24, 24}},
    {"透明标签2", TLabel, true, {38, 75, 24, 24}},
    {"透明标签1", TLabel, true, {-2, 74, 36, 24}},
    {"标签2", Lbl, false, {263, 71, 16, 8}},
    {"标签1", Lbl, true, {181, 70, 16, 8}},
    {"时钟1", Tmr, false, {}},
    {"横向滚动条1", Bar, true, {181, 71, 97, 8}},
    {"图形按钮_退出", Button, true, {249, 100, 18, 18}},
    {"图形按钮_静音", Button, true, {166, 99, 18, 18}},
    {"图形按钮_继续", Button, true, {101, 99, 18, 18}},
    {"图形按钮_暂停", Button, true, {69, 99, 18, 18}},
    {"图形按钮_下一首", Button, true, {133, 99, 21, 21}},
    {"图形按钮_上一首", Button, true, {6, 98, 19, 21}},
    {"图形按钮_播放", Button, true, {35, 96, 24, 24}},
    {"列表框1", List, false, {0, 125, 283, 84}},
    {"滑块条1", Sld, true, {-9, 21, 288, 32}},
    {"图片框1", Box, false, {0, 0, 286, 121}},
    {"媒体播放1", Media, false, {}},
};

// Each cast gives null for an object of another class, which becomes false. A subclass of the
// wanted class passes too.
bool hasKind(QObject* object, Kind kind)
{
    switch (kind) {
    case TLabel: return qobject_cast<TransparentLabel*>(object);
    case Lbl: return qobject_cast<Label*>(object);
    case Button: return qobject_cast<PictureButton*>(object);
    // The list is two objects: the QListWidget registered under the name, and a ListBox found
    // among its descendants. Both must exist.
    case List: return qobject_cast<QListWidget*>(object) && object->findChild<ListBox*>();
    case Bar: return qobject_cast<ScrollBar*>(object);
    case Sld: return qobject_cast<Slider*>(object);
    case Box: return qobject_cast<PictureBox*>(object);
    case Tmr: return qobject_cast<Timer*>(object);
    case Media: return qobject_cast<MediaControl*>(object);
    }
    return false;
}

// Looks a control up by name and type, and reports a miss under that name. EXPECT is used because
// gtest's ASSERT macros need a function returning void; on a miss the null pointer is still
// returned.
template <typename T>
T* find(PlayerFixture& f, const char* name)
{
    T* control = f.control<T>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
}

} // namespace

TEST(MainWindowLayout, EveryControlHasItsKindParentAndRectangle)
{
    PlayerFixture f;
    auto* box = find<PictureBox>(f, "图片框1");
    ASSERT_TRUE(box);
    // The loop below finds missing controls; only this count of 27 catches an extra one that the
    // table does not list.
    EXPECT_EQ(f.app().built().controls.size(), int(std::size(kLayout)));
    for (const Row& row : kLayout) {
        // All rows share the same checks, so the trace tells which control failed.
        SCOPED_TRACE(row.name);
        QObject* object = f.app().built().controls.value(QString::fromUtf8(row.name));
        ASSERT_NE(object, nullptr);
        EXPECT_TRUE(hasKind(object, row.kind));
        EXPECT_EQ(object->objectName(), QString::fromUtf8(row.name));
        auto* widget = qobject_cast<QWidget*>(object);
        // These two are plain objects, not widgets, so they must fail the cast and skip the
        // geometry, parent and visibility checks.
        if (row.kind == Tmr || row.kind == Media) {
            EXPECT_EQ(widget, nullptr) << "a timer or media control has no visible form";
            continue;
        }
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), row.rect);
        // Parents are the client areas, not the window or box itself, so rectangles count from
        // below the menu bar or from inside the box's edge.
        EXPECT_EQ(widget->parentWidget(), row.inBox ? box->client() : f.window()->clientArea());
        EXPECT_TRUE(widget->isVisible());
        EXPECT_TRUE(widget->isEnabled());
    }
}

TEST(MainWindowLayout, SiblingsAreStackedAsListedWithTheFirstOnTop)
{
    PlayerFixture f;
    auto* box = find<PictureBox>(f, "图片框1");
    ASSERT_TRUE(box);
    // Stacking only means something among children of one parent, so the window's and the box's
    // controls are compared separately.
    for (QWidget* parent : {static_cast<QWidget*>(f.window()->clientArea()), box->client()}) {
        // Qt keeps a widget's children from the bottom up.
        QStringList bottomUp;
        // Only widgets registered as controls count; helper children would otherwise upset the
        // comparison.
        for (QObject* child : parent->children())
            if (child->isWidgetType() && f.app().built().controls.contains(child->objectName()))
                bottomUp << child->objectName();
        QStringList expected;
        // Comparing the two booleans picks the rows of the current parent: for the window both
        // must be false, for the box both true. Prepending reverses the table into bottom-up
        // order, so the window's list begins with 图片框1, its last widget row, and ends with 透明标签8.
        for (const Row& row : kLayout)
            if (row.kind != Tmr && row.kind != Media && (parent == box->client()) == row.inBox)
                expected.prepend(QString::fromUtf8(row.name));
        EXPECT_EQ(bottomUp, expected);
    }
}

// The visible region is in the slider's own coordinates: with its left edge at -9, its first
// visible column is 9, which lies at x = 0 in the box's client area.
TEST(MainWindowLayout, NegativeOffsetsAreClippedByTheBoxClientArea)
{
    PlayerFixture f;
    auto* slider = find<Slider>(f, "滑块条1");
    auto* box = find<PictureBox>(f, "图片框1");
    ASSERT_TRUE(slider && box);
    // The slider starts 9 pixels left of the box's client area; what shows is
    // its part inside that area.
    EXPECT_EQ(slider->visibleRegion().boundingRect().left(), 9);
    EXPECT_GE(box->client()->geometry().left(), 1) << "the client area lies inside the sunken edge";
}

TEST(MainWindowLayout, InitialValues)
{
    PlayerFixture f;
    EXPECT_EQ(find<TransparentLabel>(f, "透明标签8")->caption(), "音量调节");
    EXPECT_EQ(find<TransparentLabel>(f, "透明标签8")->alignment(), Qt::AlignRight);
    EXPECT_EQ(find<TransparentLabel>(f, "透明标签_模式")->caption(), "");
    EXPECT_EQ(find<TransparentLabel>(f, "透明标签_歌曲名称")->caption(), "");
    const std::pair<const char*, const char*> centred[] = {
        {"透明标签7", "退出播放"}, {"透明标签6", "静音"}, {"透明标签5", "下一首"}, {"透明标签4", "继续"},
        {"透明标签3", "暂停"},     {"透明标签2", "播放"}, {"透明标签1", "上一首"}};
    for (const auto& [name, caption] : centred) {
        EXPECT_EQ(find<TransparentLabel>(f, name)->caption(), QString::fromUtf8(caption)) << name;
        EXPECT_EQ(find<TransparentLabel>(f, name)->alignment(), Qt::AlignHCenter) << name;
    }

    auto* plus = find<Label>(f, "标签2");
    auto* minus = find<Label>(f, "标签1");
    EXPECT_EQ(plus->caption(), "+");
    EXPECT_EQ(minus->caption(), "-");
    EXPECT_TRUE(plus->font().bold());
    // Qt returns -1 here for a font set in points, so these checks also require sizes given in
    // pixels.
    EXPECT_EQ(plus->font().pixelSize(), 14);
    EXPECT_EQ(minus->font().pixelSize(), 16);
    EXPECT_FALSE(find<Label>(f, "标签3")->picture().isNull());
    EXPECT_FALSE(find<Label>(f, "标签4")->picture().isNull());
    EXPECT_EQ(find<Label>(f, "标签3")->caption(), "");

    auto* bar = find<ScrollBar>(f, "横向滚动条1");
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->pageStep(), 5);
    EXPECT_EQ(bar->singleStep(), 1);
    EXPECT_EQ(bar->position(), 100);
    // With tracking on, the value follows the thumb during a drag instead of changing only on
    // release.
    EXPECT_TRUE(bar->hasTracking());

    auto* slider = find<Slider>(f, "滑块条1");
    // The range starts at 1, so the slider's resting position is 1 and not 0.
    EXPECT_EQ(slider->minimumPosition(), 1);
    EXPECT_EQ(slider->maximumPosition(), 100);
    EXPECT_EQ(slider->position(), 1);
    EXPECT_EQ(slider->pageStep(), 1);
    EXPECT_EQ(slider->singleStep(), 1);
    EXPECT_EQ(slider->orientation(), Qt::Horizontal);
    EXPECT_EQ(slider->tickPosition(), QSlider::NoTicks);

    // One name reaches both halves of the list: ListBox for the items and selection, QListWidget
    // for Qt's own settings.
    EXPECT_EQ(find<ListBox>(f, "列表框1")->GetListItemCount(), 0);
    EXPECT_EQ(find<ListBox>(f, "列表框1")->selection(), -1);
    auto* list = find<QListWidget>(f, "列表框1");
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    // Sorting would reorder the songs as they are added, and the next and previous keys step by
    // row.
    EXPECT_FALSE(list->isSortingEnabled());
    EXPECT_EQ(list->font().pixelSize(), 12);

    EXPECT_EQ(find<Timer>(f, "时钟1")->interval(), 0);
    EXPECT_FALSE(find<Timer>(f, "时钟1")->isTicking());
    EXPECT_FALSE(f.media().isOpen());

    // The buttons show only pictures, so this name is what assistive tools can read out. Each
    // equals the caption of one of the centred labels above.
    const std::pair<const char*, const char*> named[] = {{"图形按钮_播放", "播放"},     {"图形按钮_暂停", "暂停"},
                                                         {"图形按钮_继续", "继续"},     {"图形按钮_上一首", "上一首"},
                                                         {"图形按钮_下一首", "下一首"}, {"图形按钮_静音", "静音"},
                                                         {"图形按钮_退出", "退出播放"}};
    for (const auto& [name, accessible] : named) {
        auto* button = find<PictureButton>(f, name);
        EXPECT_EQ(button->accessibleName(), QString::fromUtf8(accessible)) << name;
        EXPECT_FALSE(button->shape().isEmpty()) << name << " has a picture";
    }
}

TEST(MainWindowLayout, WindowSettings)
{
    PlayerFixture f;
    MainWindow* w = f.window();
    EXPECT_EQ(w->windowTitle(), "欢迎使用青柚MP3播放器");
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "the user cannot resize the window";
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(w->clientArea()->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_FALSE(w->windowIcon().isNull());
    EXPECT_TRUE(w->isVisible());

    // Once the frame is known the client size is fitted to keep the outer size.
    QTest::qWait(400);
    // Outer size, frame included, which is why it is read only after the wait.
    EXPECT_EQ(w->frameGeometry().size(), QSize(292, 264));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // On a 1920 x 1080 screen this is (814, 408); integer division rounds down.
    EXPECT_EQ(w->frameGeometry().topLeft(), QPoint((screen.width() - 292) / 2, (screen.height() - 264) / 2));

    // The client area below the menu bar holds every control rectangle whole.
    EXPECT_GE(w->clientArea()->width(), 286);
    // 209 is the bottom edge of the list, 125 + 84, the lowest control; the 286 above is the width
    // of the picture box.
    EXPECT_GE(w->clientArea()->height(), 209);
}

TEST(MainWindowLayout, MenuBarHasFiveTitlesWithTheirCommands)
{
    PlayerFixture f;
    const std::vector<std::pair<QString, QStringList>> expected = {
        {"添加歌曲", {"打开歌曲文件夹"}}, {"作者", {"说明"}},
        {"快捷键", {"快捷键说明"}},       {"播放模式", {"单曲循环模式", "列表循环模式", "顺序播放模式"}},
        {"退出", {"退出播放器"}},
    };
    const QList<QAction*> titles = f.window()->menuBar()->actions();
    // Stops the test on a wrong count, because the loop indexes titles by the expected entries.
    ASSERT_EQ(titles.size(), int(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(titles[i]->text(), expected[i].first);
        ASSERT_NE(titles[i]->menu(), nullptr);
        QStringList commands;
        // Collected in menu order, so a command in the wrong place fails as well as a missing one.
        for (QAction* command : titles[i]->menu()->actions()) {
            commands << command->text();
            // The play modes are plain commands too, so the menu shows no tick beside the current
            // one.
            EXPECT_FALSE(command->isCheckable()) << qPrintable(command->text());
            EXPECT_TRUE(command->shortcut().isEmpty()) << qPrintable(command->text());
            EXPECT_TRUE(command->isEnabled());
        }
        EXPECT_EQ(commands, expected[i].second);
    }
}

TEST(MainWindowLayout, TabMovesBetweenTheListAndTheSliderOnly)
{
    PlayerFixture f;
    auto* list = find<QListWidget>(f, "列表框1");
    auto* slider = find<Slider>(f, "滑块条1");
    QStringList tabStops;
    // Searches all descendants and keeps the registered controls that accept focus by Tab, leaving
    // out Qt's inner widgets.
    for (QWidget* w : f.window()->findChildren<QWidget*>())
        if ((w->focusPolicy() & Qt::TabFocus) && f.app().built().controls.contains(w->objectName()))
            tabStops << w->objectName();
    // Sorting makes the result independent of creation and stacking order; 列 comes before 滑 by
    // character code.
    tabStops.sort();
    EXPECT_EQ(tabStops, QStringList({"列表框1", "滑块条1"}));

    f.window()->activateWindow();
    // Keyboard focus takes effect only in an active window; without this, focusWidget could be
    // null below.
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.window()));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), slider);
    // The second Tab wraps round to the list, so no other stop lies between the two.
    QTest::keyClick(slider, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), list);
}

TEST(MainWindowLayout, EveryEventIsBoundToItsHandler)
{
    // The definition's table of bindings, as built: a broken definition is a
    // failed build with a reason, never a half-wired window.
    std::vector<ui::BindingDef> bindings(ui::Bindings().begin(), ui::Bindings().end());
    // A timer cannot be clicked, so this entry cannot be bound. It comes after all the valid ones,
    // which shows that a late failure still gives up the whole window.
    bindings.push_back({"时钟1", ui::Event::Clicked, ui::Handler::PlayCurrentSong});
    BuildOptions options;
    // Keeps the build on the fake media service, as it does not go through the fixture here.
    options.makeMediaService = [] { return std::make_unique<FakeMediaPlaybackService>(); };
    options.bindings = bindings;
    // The handler callback is empty because only the outcome of the build is examined.
    const BuiltWindow broken = BuildMainWindow(options, [](ui::Handler, const EventArgs&) {});
    EXPECT_EQ(broken.window, nullptr);
    // The reason must name the offending control, so that a bad table entry can be found.
    EXPECT_TRUE(broken.error.contains("时钟1"));
}
