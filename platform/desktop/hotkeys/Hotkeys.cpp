#include "platform/desktop/hotkeys/Hotkeys.h"

#include "platform/desktop/hotkeys/HotkeysPortal.h"
#include "platform/desktop/hotkeys/HotkeysX11.h"

namespace {

// A session without a hotkey service we can use (offscreen, or Wayland
// without the portal): every registration fails, and the program runs on
// without keys.
class NoHotkeys final : public HotkeyService {
public:
    int RegisterHotkey(QWidget*, FeedbackReceiver*, int, int) override { return 0; }
};

} // namespace

std::unique_ptr<HotkeyService> createHotkeyService(std::vector<PlannedHotkey> planned)
{
    if (std::unique_ptr<HotkeyService> x11 = createX11Hotkeys())
        return x11;
    if (std::unique_ptr<HotkeyService> portal = createPortalHotkeys(std::move(planned)))
        return portal;
    return std::make_unique<NoHotkeys>();
}
