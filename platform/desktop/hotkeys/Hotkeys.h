#pragma once

#include <QString>
#include <memory>
#include <vector>

class QWidget;
class FeedbackReceiver;

// Key-state codes of RegisterHotkey.
enum HotkeyModifier { HotkeyCtrl = 1, HotkeyShift = 2, HotkeyAlt = 4 };

// System-wide hotkeys: a registered key combination is noticed while any
// program has the focus, and its press raises the receiver's feedback event
// with the registration's id and 0.
class HotkeyService {
public:
    virtual ~HotkeyService() = default;

    // keys: the sum of HotkeyModifier codes; keyCode: a letter or digit as
    // its upper-case character code ('C' is 0x43). Returns the id of the
    // registration or 0 when it failed: another program, or an earlier
    // registration, holds the keys, or the keys are not a letter or digit.
    // Each call takes the next id, 33001, 33002, ..., failed calls too, so
    // the id of a call does not depend on the calls before it. The keys
    // work whatever the state of Caps Lock, Num Lock and Scroll Lock; other
    // modifiers must be exactly those asked for (Alt+Shift+X is not Alt+X).
    // They stay registered until the owner is destroyed (then its receiver
    // hears no more) or the service ends. Where the desktop binds the keys
    // later, as it answers (the shortcut portal), the id is given at once
    // and the keys work once the desktop holds them.
    virtual int RegisterHotkey(QWidget* owner, FeedbackReceiver* receiver, int keys, int keyCode) = 0;
};

// A hotkey the program will register, told to the service before the first
// registration. A desktop that binds all of a program's keys in one request
// (the global shortcuts portal on Wayland) binds these together, and there a
// registration of keys not told in advance fails. name: a stable name under
// which the desktop keeps the user's own choice of keys; description: what
// the keys do, as the desktop shows it.
struct PlannedHotkey {
    int keys = 0;
    int keyCode = 0;
    QString name;
    QString description;
};

// The hotkeys of this desktop session: grabs on X11, the global shortcuts
// portal on Wayland where the desktop offers it; where there is neither,
// every registration fails with 0.
std::unique_ptr<HotkeyService> createHotkeyService(std::vector<PlannedHotkey> planned = {});
