#include "platform/toolkit/Hotkeys.h"

#include "platform/toolkit/HotkeysX11.h"

namespace {

// A session without a hotkey service we can use (no X server: offscreen,
// Wayland): every registration fails, and the program runs on without keys.
class NoHotkeys final : public HotkeyService {
public:
    int RegisterHotkey(QWidget*, FeedbackReceiver*, int, int) override { return 0; }
};

} // namespace

std::unique_ptr<HotkeyService> createHotkeyService()
{
    if (std::unique_ptr<HotkeyService> x11 = createX11Hotkeys())
        return x11;
    return std::make_unique<NoHotkeys>();
}
