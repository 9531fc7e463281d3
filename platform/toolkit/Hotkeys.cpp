#include "platform/toolkit/Hotkeys.h"

namespace {

// Registration without a desktop hotkey service: every call fails.
class NoHotkeys final : public HotkeyService {
public:
    int RegisterHotkey(QWidget*, FeedbackReceiver*, int, int) override { return 0; }
};

} // namespace

std::unique_ptr<HotkeyService> createHotkeyService()
{
    return std::make_unique<NoHotkeys>();
}
