#pragma once

#include "platform/media/MediaPlaybackService.h"
#include "ui/MainWindowDefinition.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <type_traits>

class ListBox;
class MainWindow;
class QAction;
class QObject;

// The arguments of an event: up to three integers, by the event's kind
// (feedback: first, second; left button down: x, y, key state; tray icon:
// operation).
struct EventArgs {
    int a = 0;
    int b = 0;
    int c = 0;
};

using EventSink = std::function<void(ui::Handler, const EventArgs&)>;

struct BuiltWindow {
    MainWindow* window = nullptr;
    QHash<QString, QObject*> controls;     // by control name
    QHash<QString, QAction*> menuCommands; // by caption
    QString error;                         // why the build failed, when window is null

    // A control of kind T; nullptr when it is not of that kind. A list is
    // the child of its widget, which keeps its operations to itself.
    template <typename T>
    T* control(const QString& name) const
    {
        QObject* object = controls.value(name);
        if constexpr (std::is_same_v<T, ListBox>)
            return object ? object->findChild<T*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
        else
            return qobject_cast<T*>(object);
    }
};

struct BuildOptions {
    // Makes the media-playback control's service.
    std::function<std::unique_ptr<MediaPlaybackService>()> makeMediaService;
    // The definition to build; the player's own by default.
    const ui::WindowSettings* settings = nullptr;
    std::span<const ui::ControlDef> controls;
    std::span<const ui::MenuEntryDef> menu;
    std::span<const ui::BindingDef> bindings;
};

// Builds the window hidden at its centred start position with its menu bar
// and icon, creates every control at its rectangle with its initial values,
// stacks them as the definition lists them, shows them, and connects every
// bound event to the sink. Returns a null window, with the reason, when the
// definition cannot be built.
BuiltWindow BuildMainWindow(const BuildOptions& options, const EventSink& sink);

// The end of the build: raises created, moved and size-changed, then shows
// the window normally and activates it.
void StartMainWindow(const BuiltWindow& built);
