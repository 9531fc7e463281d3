#pragma once

#include "platform/desktop/hotkeys/Hotkeys.h"

#include <vector>

class QWidget;
class FeedbackReceiver;

// Hotkeys that register without a desktop: ids as the real service gives
// them, or 0 for the registrations the test makes fail. press() delivers a
// notice as a key press would.
class FakeHotkeys : public HotkeyService {
public:
    struct Registration {
        QWidget* owner;
        FeedbackReceiver* receiver;
        int keys;
        int keyCode;
        int id;
    };

    int RegisterHotkey(QWidget* owner, FeedbackReceiver* receiver, int keys, int keyCode) override;
    // Delivers the press of the registration for keyCode; false if none.
    bool press(int keyCode);

    std::vector<int> failingKeyCodes;
    std::vector<Registration> registrations;

private:
    int m_nextId = 33001;
};
