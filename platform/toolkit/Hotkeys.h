#pragma once

#include <memory>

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
    // registration (33001, 33002, ... per call) or 0 when it failed, for
    // example because another program holds the keys.
    virtual int RegisterHotkey(QWidget* owner, FeedbackReceiver* receiver, int keys, int keyCode) = 0;
};

// The hotkeys of this desktop session (X11); where there is none, every
// registration fails with 0.
std::unique_ptr<HotkeyService> createHotkeyService();
