/*
 * Logs each registration, failed ones under id 0, and replays a key press by raising feedback on
 * the first successful one for that key.
 */
#include "tests/fakes/FakeHotkeys.h"

#include "platform/toolkit/FeedbackReceiver.h"

#include <algorithm>

int FakeHotkeys::RegisterHotkey(QWidget* owner, FeedbackReceiver* receiver, int keys, int keyCode)
{
    const bool fails = std::find(failingKeyCodes.begin(), failingKeyCodes.end(), keyCode) != failingKeyCodes.end();
    // A failed registration uses up no id: success, failure, success gives 33001, 0, 33002.
    const int id = fails ? 0 : m_nextId++;
    registrations.push_back({owner, receiver, keys, keyCode, id});
    return id;
}

bool FakeHotkeys::press(int keyCode)
{
    for (const Registration& r : registrations)
        if (r.keyCode == keyCode && r.id != 0) {
            r.receiver->RaiseFeedback(r.id, 0);
            return true;
        }
    return false;
}
