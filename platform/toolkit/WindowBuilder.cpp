/*
 * Turns a declarative window definition into live Qt objects: a main window, its menu, its
 * controls and the connections from their signals to one event sink. BuildMainWindow runs a
 * short-lived Builder, whose steps share one BuiltWindow and one error text and stop at the first
 * failure. Later steps rely on earlier ones: controls are looked up by name for parents, stacking,
 * tab order and bindings, so they must be created first. The caller gets either the filled result
 * or a null window with a reason, and passes a successful one to StartMainWindow to raise the
 * first events and show it.
 */
#include "platform/toolkit/WindowBuilder.h"

#include "platform/toolkit/Pictures.h"
#include "platform/toolkit/controls/Accessibility.h"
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

#include <QFile>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>

namespace {

using ui::ControlDef;
using ui::ControlKind;

// Gives only the horizontal flag. Left leaves the switch and shares the final return with a value
// outside the enumeration.
Qt::Alignment alignmentOf(ui::Align align)
{
    switch (align) {
    case ui::Align::Center: return Qt::AlignHCenter;
    case ui::Align::Right: return Qt::AlignRight;
    case ui::Align::Left: break;
    }
    return Qt::AlignLeft;
}

// Returns a null image on failure and only then writes to error, so a text already there survives
// a successful load. A file that does not open and one that does not decode end in the same
// message.
QImage loadPicture(const char* resource, QString& error)
{
    QFile file(QString::fromUtf8(resource));
    QImage picture;
    if (file.open(QIODevice::ReadOnly))
        picture = LoadPicture(file.readAll());
    if (picture.isNull())
        error = QStringLiteral("picture %1 cannot be loaded").arg(QString::fromUtf8(resource));
    return picture;
}

// Starts from the font the widget already has, so what the definition leaves out is kept: height 0
// with bold changes only the weight, while height 16 without bold sets 16 pixels and a normal
// weight. With neither, the widget's font is not touched.
void applyFont(QWidget* widget, const ControlDef& def)
{
    if (def.fontHeight == 0 && !def.bold)
        return;
    QFont font = widget->font();
    if (def.fontHeight > 0)
        font.setPixelSize(def.fontHeight);
    font.setBold(def.bold);
    widget->setFont(font);
}

// Holds the state of one build and serves for one window, since m_built and m_error are not reset.
// It has no destructor that deletes the window: after a successful build the window belongs to the
// caller.
class Builder {
public:
    Builder(const BuildOptions& options, const EventSink& sink) : m_options(options), m_sink(sink) {}

    BuiltWindow build()
    {
        // The four parts fall back separately, and an empty span means the default, not "none". A
        // caller that passes only its own controls still gets the default bindings, and the build
        // fails if one of those names a control that is not in its list.
        const ui::WindowSettings& settings = m_options.settings ? *m_options.settings : ui::Window();
        const auto controls = m_options.controls.empty() ? ui::Controls() : m_options.controls;
        const auto menu = m_options.menu.empty() ? ui::Menu() : m_options.menu;
        const auto bindings = m_options.bindings.empty() ? ui::Bindings() : m_options.bindings;

        // Installed before any control exists, so the factory is in place when Qt first wants an
        // accessible object for one.
        InstallControlAccessibility();
        m_built.window = new MainWindow;
        // The order matters: bindEvents finds its targets in the map that buildControls fills. The
        // chain stops at the first step that returns false, with m_error set by that step.
        if (buildWindow(settings) && buildMenu(menu) && buildControls(controls, settings) &&
            bindEvents(bindings, settings))
            return m_built;
        // Deleting the window takes its child objects with it, which leaves the pointers in
        // m_built dangling. A fresh result is returned so that none of them reaches the caller.
        delete m_built.window;
        BuiltWindow failed;
        failed.error = m_error.isEmpty() ? QStringLiteral("the window cannot be built") : m_error;
        return failed;
    }

private:
    // Always returns false, so a step can record its reason and stop in one statement.
    bool fail(const QString& why)
    {
        m_error = why;
        return false;
    }

    bool buildWindow(const ui::WindowSettings& settings)
    {
        MainWindow* window = m_built.window;
        window->setObjectName(QString::fromUtf8(settings.name));
        window->setWindowTitle(QString::fromUtf8(settings.caption));
        // setWindowFlags replaces the whole set, so the window type and the title, system menu and
        // close hints are named here along with the optional ones.
        Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (settings.minimiseButton)
            flags |= Qt::WindowMinimizeButtonHint;
        if (settings.maximiseButton)
            flags |= Qt::WindowMaximizeButtonHint;
        if (settings.alwaysOnTop)
            flags |= Qt::WindowStaysOnTopHint;
        if (!settings.resizable)
            flags |= Qt::MSWindowsFixedSizeDialogHint;
        window->setWindowFlags(flags);
        // The default GUI font, one that has every Chinese character here.
        QFont font(QStringLiteral("WenQuanYi Micro Hei"));
        font.setPixelSize(12);
        window->setFont(font);
        QPalette palette = window->clientArea()->palette();
        // The number is read as 0xRRGGBB and its alpha is ignored: 0x102030 gives red 16, green
        // 32, blue 48.
        palette.setColor(QPalette::Window, QColor::fromRgb(settings.background));
        window->clientArea()->setPalette(palette);

        QFile icon(QString::fromUtf8(settings.icon));
        if (!icon.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("icon %1 cannot be loaded").arg(icon.fileName()));
        const QIcon programIcon = IconFromIco(icon.readAll());
        if (programIcon.isNull())
            return fail(QStringLiteral("icon %1 is not an icon").arg(icon.fileName()));
        window->setWindowIcon(programIcon);

        // Centred on the screen by the outer size, before it is first shown.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->geometry();
            // The screen's own origin is added because it need not be 0,0 with several screens. On
            // a 1920 by 1080 screen at 0,0, an outer size of 400 by 300 goes to 760,390.
            window->move(area.left() + (area.width() - settings.outerWidth) / 2,
                         area.top() + (area.height() - settings.outerHeight) / 2);
        }
        return true;
    }

    // Level 0 opens a new menu on the bar, and an entry of any other level becomes a command of
    // the menu opened last; there are no nested menus.
    bool buildMenu(std::span<const ui::MenuEntryDef> entries)
    {
        QMenuBar* bar = m_built.window->menuBar();
        // Keeps the bar inside the window instead of handing it to a desktop-wide menu bar.
        bar->setNativeMenuBar(false);
        QMenu* current = nullptr;
        for (const ui::MenuEntryDef& entry : entries) {
            const QString caption = QString::fromUtf8(entry.caption);
            if (entry.level == 0) {
                current = bar->addMenu(caption);
                continue;
            }
            if (!current)
                return fail(QStringLiteral("menu command %1 has no title above it").arg(caption));
            QAction* action = current->addAction(caption);
            // The key is the caption alone. If two commands share one, the map keeps the later,
            // while both stay in their menus with their own handlers.
            m_built.menuCommands.insert(caption, action);
            if (entry.handler != ui::Handler::None) {
                // The sink is copied into the connection, because m_sink refers to the caller's
                // object and the Builder is gone by the time a command is chosen.
                const ui::Handler handler = entry.handler;
                QObject::connect(action, &QAction::triggered, m_built.window,
                                 [sink = m_sink, handler] { sink(handler, {}); });
            }
        }
        return true;
    }

    // A named parent must be a picture box that has already been created; otherwise the result is
    // null and create reports it.
    QWidget* parentOf(const ControlDef& def)
    {
        if (!def.parent)
            return m_built.window->clientArea();
        auto* box = m_built.control<PictureBox>(QString::fromUtf8(def.parent));
        return box ? box->client() : nullptr;
    }

    // Null for a name that is not in the map and for an object that is not a widget.
    QWidget* widgetOf(const ControlDef& def) const
    {
        return qobject_cast<QWidget*>(m_built.controls.value(QString::fromUtf8(def.name)));
    }

    bool buildControls(std::span<const ControlDef> defs, const ui::WindowSettings& settings)
    {
        // A container is listed below its children, so create from the end.
        for (auto it = defs.rbegin(); it != defs.rend(); ++it)
            if (!create(*it))
                return false;
        stack(defs);
        // The window is still hidden, so this only marks the controls to appear together with it.
        for (const ControlDef& def : defs)
            if (QWidget* widget = widgetOf(def))
                widget->show();

        // Holds the previous tab stop, not the first of all: stops A, B, C give the pairs A-B and
        // B-C, in definition order.
        QWidget* first = nullptr;
        for (const ControlDef& def : defs) {
            if (!def.tabStop)
                continue;
            QWidget* widget = widgetOf(def);
            if (first)
                QWidget::setTabOrder(first, widget);
            first = widget;
        }

        // The client area must hold every control rectangle of the window.
        QSize needed;
        // Takes the largest right and bottom edges. Rectangles 10,20 sized 100 by 30 and 0,0 sized
        // 80 by 90 need 110 by 90. Controls inside a picture box are left out, as their positions
        // are relative to the box.
        for (const ControlDef& def : defs)
            if (!def.parent && def.width > 0)
                needed = needed.expandedTo(QSize(def.left + def.width, def.top + def.height));
        m_built.window->setOuterSize(QSize(settings.outerWidth, settings.outerHeight), needed);
        return true;
    }

    // Places each control beneath the one listed before it with the same
    // parent: raising them from the last to the first leaves the first on top.
    void stack(std::span<const ControlDef> defs)
    {
        for (auto it = defs.rbegin(); it != defs.rend(); ++it)
            if (QWidget* widget = widgetOf(*it))
                widget->raise();
    }

    bool create(const ControlDef& def)
    {
        const QString name = QString::fromUtf8(def.name);
        // Names are the keys for parents, bindings and the caller's lookups; a second insert would
        // silently replace the first object.
        if (m_built.controls.contains(name))
            return fail(QStringLiteral("control %1 is defined twice").arg(name));
        QObject* object = nullptr;
        if (def.kind == ControlKind::Timer) {
            auto* timer = new Timer(m_built.window);
            timer->setInterval(def.interval);
            object = timer;
        } else if (def.kind == ControlKind::MediaPlayer) {
            if (!m_options.makeMediaService)
                return fail(QStringLiteral("no media service for %1").arg(name));
            object = new MediaControl(m_options.makeMediaService(), m_built.window);
        } else {
            QWidget* parent = parentOf(def);
            if (!parent)
                return fail(QStringLiteral("control %1 has an unknown parent").arg(name));
            QWidget* widget = createWidget(def, parent);
            // createWidget has already stored the reason.
            if (!widget)
                return false;
            // The rectangle is relative to the parent, which is the client area or the inside of a
            // picture box.
            widget->setGeometry(def.left, def.top, def.width, def.height);
            if (def.accessibleName)
                widget->setAccessibleName(QString::fromUtf8(def.accessibleName));
            object = widget;
        }
        object->setObjectName(name);
        m_built.controls.insert(name, object);
        return true;
    }

    // Returns null with m_error set on failure. Initial values set here do not reach the sink,
    // since bindings are connected only after all controls exist.
    QWidget* createWidget(const ControlDef& def, QWidget* parent)
    {
        switch (def.kind) {
        case ControlKind::PictureBox: return new PictureBox(parent);
        case ControlKind::Label: {
            auto* label = new Label(parent);
            label->setCaption(QString::fromUtf8(def.caption));
            label->setAlignment(alignmentOf(def.align));
            if (def.frame == ui::Frame::Raised) {
                label->setFrameStyle(QFrame::WinPanel | QFrame::Raised);
            }
            applyFont(label, def);
            if (def.picture) {
                const QImage picture = loadPicture(def.picture, m_error);
                if (picture.isNull()) {
                    // The label is already a child of its parent, so it is removed here and not
                    // left there without its picture.
                    delete label;
                    return nullptr;
                }
                label->setPicture(picture);
            }
            return label;
        }
        case ControlKind::TransparentLabel: {
            auto* label = new TransparentLabel(parent);
            label->setCaption(QString::fromUtf8(def.caption));
            label->setAlignment(alignmentOf(def.align));
            applyFont(label, def);
            return label;
        }
        case ControlKind::PictureButton: {
            // Both pictures are loaded before the button is made, so a failure leaves nothing to
            // delete. If both fail, the message names the hover picture.
            const QImage normal = loadPicture(def.normalPicture, m_error);
            const QImage hover = loadPicture(def.hoverPicture, m_error);
            if (normal.isNull() || hover.isNull())
                return nullptr;
            auto* button = new PictureButton(parent);
            // The definition carries two pictures for three places, so the hover picture fills the
            // last two.
            button->setPictures(normal, hover, hover);
            return button;
        }
        case ControlKind::ListBox: {
            QWidget* list = ListBox::Create(parent);
            applyFont(list, def);
            return list;
        }
        case ControlKind::HScrollBar: {
            auto* bar = new ScrollBar(parent);
            bar->setRange(def.minimum, def.maximum);
            bar->setPageStep(def.pageStep);
            bar->setSingleStep(def.lineStep);
            bar->setTracking(def.tracking);
            bar->setPosition(def.position);
            return bar;
        }
        case ControlKind::Slider: {
            auto* slider = new Slider(parent);
            slider->setMinimumPosition(def.minimum);
            slider->setMaximumPosition(def.maximum);
            slider->setPageStep(def.pageStep);
            slider->setSingleStep(def.lineStep);
            slider->setPosition(def.position);
            return slider;
        }
        // create makes these two kinds itself, so they do not come here; they are listed to keep
        // the switch complete.
        case ControlKind::Timer:
        case ControlKind::MediaPlayer: break;
        }
        fail(QStringLiteral("control %1 has no visible form").arg(QString::fromUtf8(def.name)));
        return nullptr;
    }

    // Picks the branch by the target's class, and each branch accepts only the events it lists. An
    // unknown name gives a null target, which no cast matches, so it fails like an unsupported
    // event does.
    bool bindEvents(std::span<const ui::BindingDef> bindings, const ui::WindowSettings& settings)
    {
        using ui::Event;
        for (const ui::BindingDef& binding : bindings) {
            const QString name = QString::fromUtf8(binding.control);
            const ui::Handler handler = binding.handler;
            // A local copy for the lambdas to capture by value. Using m_sink inside them would
            // capture this, and the Builder does not outlive the build.
            const EventSink sink = m_sink;
            QObject* target = name == QString::fromUtf8(settings.name) ? m_built.window : m_built.controls.value(name);
            bool bound = false;
            if (auto* window = qobject_cast<MainWindow*>(target)) {
                if (binding.event == Event::Created)
                    bound = QObject::connect(window, &MainWindow::created, window, [=] { sink(handler, {}); });
                else if (binding.event == Event::Moved)
                    bound = QObject::connect(window, &MainWindow::moved, window, [=] { sink(handler, {}); });
                else if (binding.event == Event::TrayIcon)
                    bound = QObject::connect(window, &MainWindow::trayIconEvent, window,
                                             [=](int op) { sink(handler, {op}); });
            } else if (auto* button = qobject_cast<PictureButton*>(target)) {
                if (binding.event == Event::Clicked)
                    bound = QObject::connect(button, &PictureButton::clicked, button, [=] { sink(handler, {}); });
            } else if (auto* label = qobject_cast<Label*>(target)) {
                if (binding.event == Event::Feedback)
                    bound = QObject::connect(label, &Label::feedback, label, [=](int a, int b) {
                        sink(handler, {a, b});
                    });
            } else if (auto* timer = qobject_cast<Timer*>(target)) {
                if (binding.event == Event::Tick)
                    bound = QObject::connect(timer, &Timer::tick, timer, [=] { sink(handler, {}); });
            } else if (auto* slider = qobject_cast<Slider*>(target)) {
                if (binding.event == Event::LeftButtonDown)
                    bound = QObject::connect(slider, &Slider::leftButtonDown, slider, [=](int x, int y, int keys) {
                        // Signal arguments fill a, b and c of EventArgs in order; the ones not
                        // given stay 0.
                        sink(handler, {x, y, keys});
                    });
                else if (binding.event == Event::PositionChanged)
                    bound = QObject::connect(slider, &Slider::positionChanged, slider, [=] { sink(handler, {}); });
            } else if (auto* bar = qobject_cast<ScrollBar*>(target)) {
                // Carries no arguments, so a handler has to read the new position from the
                // control.
                if (binding.event == Event::PositionChanged)
                    bound = QObject::connect(bar, &ScrollBar::positionChanged, bar, [=] { sink(handler, {}); });
            }
            if (!bound)
                return fail(QStringLiteral("event of %1 cannot be bound").arg(name));
        }
        return true;
    }

    // References to the caller's arguments, valid only during the BuildMainWindow call.
    const BuildOptions& m_options;
    const EventSink& m_sink;
    BuiltWindow m_built;
    QString m_error;
};

} // namespace

BuiltWindow BuildMainWindow(const BuildOptions& options, const EventSink& sink)
{
    return Builder(options, sink).build();
}

// Needs a successful build, as the window pointer is used unchecked. The build events come before
// show, so their handlers run while the window is still hidden.
void StartMainWindow(const BuiltWindow& built)
{
    built.window->raiseBuildEvents();
    built.window->show();
    built.window->activateWindow();
}
