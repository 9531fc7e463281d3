#include "platform/desktop/hotkeys/HotkeysX11.h"

#include "platform/desktop/hotkeys/Hotkeys.h"
#include "platform/desktop/hotkeys/HotkeysMatch.h"
#include "platform/toolkit/FeedbackReceiver.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QObject>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

constexpr int FirstHotkeyId = 33001;
constexpr std::uint32_t NumLockKeysym = 0xff7f;
constexpr std::uint32_t ScrollLockKeysym = 0xff14;

struct Registration {
    int id = 0;
    QObject* owner = nullptr;
    FeedbackReceiver* receiver = nullptr;
    std::vector<HotkeysMatch::Combination> combinations;
    // What was grabbed: each combination in each lock variant.
    std::vector<HotkeysMatch::Combination> grabs;
};

// Takes passive grabs of the key combinations on the root window and turns
// the key presses they bring into feedback notices. Everything here runs on
// the GUI thread: Qt calls the filter there, and registration comes from
// the player's handlers.
class X11Hotkeys final : public HotkeyService, public QAbstractNativeEventFilter {
public:
    X11Hotkeys(xcb_connection_t* connection, xcb_window_t root)
        : m_connection(connection)
        , m_root(root)
        , m_keySymbols(xcb_key_symbols_alloc(connection))
    {
        qGuiApp->installNativeEventFilter(this);
        // The keyboard's maps are asked for now and read at the first
        // registration: the answers come while the window is built, and the
        // registrations at start wait for no round trip but their grabs'.
        askForModifierMap();
        xcb_flush(m_connection);
    }

    ~X11Hotkeys() override
    {
        // Without the application the connection is closed, and with it
        // every grab it held; the keysym table is left, as freeing it may
        // still use the connection.
        if (!qGuiApp)
            return;
        qGuiApp->removeNativeEventFilter(this);
        if (m_modifierMapRequest)
            xcb_discard_reply(m_connection, m_modifierMapRequest->sequence);
        for (const Registration& registration : m_registrations)
            ungrab(registration.grabs);
        xcb_flush(m_connection);
        xcb_key_symbols_free(m_keySymbols);
    }

    int RegisterHotkey(QWidget* owner, FeedbackReceiver* receiver, int keys, int keyCode) override
    {
        // Every call takes the next id, so a call's id does not depend on
        // whether earlier calls succeeded.
        const int id = m_nextId++;
        const int modifiers = HotkeysMatch::modifiersForKeys(keys);
        const std::uint32_t keysym = HotkeysMatch::keysymForKeyCode(keyCode);
        if (!receiver || modifiers < 0 || keysym == 0)
            return 0;

        std::vector<HotkeysMatch::Combination> combinations;
        for (std::uint8_t keycode : keycodesFor(keysym))
            combinations.push_back({keycode, std::uint16_t(modifiers)});
        if (combinations.empty() || heldHere(combinations))
            return 0;

        m_locks = lockModifiersOfMap();
        std::vector<HotkeysMatch::Combination> grabs;
        for (const HotkeysMatch::Combination& combination : combinations)
            for (std::uint16_t variant : HotkeysMatch::lockVariants(m_locks))
                grabs.push_back({combination.keycode, std::uint16_t(combination.modifiers | variant)});
        if (!grab(grabs))
            return 0;

        m_registrations.push_back({id, owner, receiver, combinations, grabs});
        if (owner) {
            // The receiver is the owner's, so its keys go with it.
            QObject::connect(owner, &QObject::destroyed, &m_context, [this](QObject* gone) { dropOwner(gone); });
        }
        return id;
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        const int type = event->response_type & 0x7f;
        if (type == XCB_MAPPING_NOTIFY) {
            // Keeps the keysym table and the lock modifiers right for later
            // registrations; keys already grabbed keep the keycodes and the
            // lock variants they were grabbed with.
            auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
            if (mapping->request == XCB_MAPPING_MODIFIER || mapping->request == XCB_MAPPING_KEYBOARD)
                askForModifierMap();
            xcb_refresh_keyboard_mapping(m_keySymbols, mapping);
            return false;
        }
        if (type != XCB_KEY_PRESS)
            return false;
        const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
        if (press->event != m_root)
            return false;
        for (const Registration& registration : m_registrations) {
            for (const HotkeysMatch::Combination& combination : registration.combinations) {
                if (HotkeysMatch::matches(combination, press->detail, press->state, m_locks)) {
                    // Copied out: the handler may register keys or end the
                    // owner, which changes the list.
                    const int id = registration.id;
                    FeedbackReceiver* receiver = registration.receiver;
                    receiver->RaiseFeedback(id, 0);
                    return true;
                }
            }
        }
        return false;
    }

private:
    std::vector<std::uint8_t> keycodesFor(std::uint32_t keysym) const
    {
        std::vector<std::uint8_t> keycodes;
        xcb_keycode_t* found = xcb_key_symbols_get_keycode(m_keySymbols, keysym);
        for (xcb_keycode_t* k = found; k && *k != XCB_NO_SYMBOL; ++k)
            keycodes.push_back(*k);
        std::free(found);
        return keycodes;
    }

    bool heldHere(const std::vector<HotkeysMatch::Combination>& combinations) const
    {
        for (const Registration& registration : m_registrations)
            for (const HotkeysMatch::Combination& held : registration.combinations)
                for (const HotkeysMatch::Combination& wanted : combinations)
                    if (held.keycode == wanted.keycode && held.modifiers == wanted.modifiers)
                        return true;
        return false;
    }

    void askForModifierMap()
    {
        if (!m_modifierMapRequest)
            m_modifierMapRequest = xcb_get_modifier_mapping(m_connection);
    }

    // The lock modifiers of the map last asked for; read again only once
    // the server said the map changed.
    std::uint16_t lockModifiersOfMap()
    {
        if (m_modifierMapRequest) {
            m_mapLocks = readLockModifiers(*m_modifierMapRequest);
            m_modifierMapRequest.reset();
        }
        return m_mapLocks;
    }

    std::uint16_t readLockModifiers(xcb_get_modifier_mapping_cookie_t cookie) const
    {
        xcb_get_modifier_mapping_reply_t* reply = xcb_get_modifier_mapping_reply(m_connection, cookie, nullptr);
        if (!reply)
            return HotkeysMatch::LockMask;
        const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply);
        const std::vector<std::uint8_t> map(keycodes, keycodes + xcb_get_modifier_mapping_keycodes_length(reply));
        const std::uint16_t locks = HotkeysMatch::lockModifiers(
            map, reply->keycodes_per_modifier, keycodesFor(NumLockKeysym), keycodesFor(ScrollLockKeysym));
        std::free(reply);
        return locks;
    }

    // All or nothing: when another client holds one of the grabs
    // (BadAccess), the ones taken are given back, so the keys keep their
    // meaning for that client.
    bool grab(const std::vector<HotkeysMatch::Combination>& grabs)
    {
        std::vector<xcb_void_cookie_t> cookies;
        for (const HotkeysMatch::Combination& g : grabs) {
            // Not owner events: the press is always reported on the root
            // window, also while one of our own windows has the focus.
            cookies.push_back(xcb_grab_key_checked(m_connection, 0, m_root, g.modifiers, g.keycode, XCB_GRAB_MODE_ASYNC,
                                                   XCB_GRAB_MODE_ASYNC));
        }
        std::vector<HotkeysMatch::Combination> taken;
        for (std::size_t i = 0; i < grabs.size(); ++i) {
            if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookies[i]))
                std::free(error);
            else
                taken.push_back(grabs[i]);
        }
        if (taken.size() == grabs.size())
            return true;
        ungrab(taken);
        xcb_flush(m_connection);
        return false;
    }

    void ungrab(const std::vector<HotkeysMatch::Combination>& grabs)
    {
        for (const HotkeysMatch::Combination& g : grabs)
            xcb_ungrab_key(m_connection, g.keycode, m_root, g.modifiers);
    }

    void dropOwner(QObject* gone)
    {
        auto mine = [gone](const Registration& r) { return r.owner == gone; };
        for (const Registration& registration : m_registrations)
            if (mine(registration))
                ungrab(registration.grabs);
        xcb_flush(m_connection);
        m_registrations.erase(std::remove_if(m_registrations.begin(), m_registrations.end(), mine),
                              m_registrations.end());
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    xcb_key_symbols_t* m_keySymbols;
    // The lock modifiers the grabs were last taken with, from the map as it
    // was at the last registration.
    std::uint16_t m_locks = HotkeysMatch::LockMask;
    // The modifier map asked for and not yet read (at the start, and after
    // the server said the keyboard's maps changed), and the lock modifiers
    // of the one read last.
    std::optional<xcb_get_modifier_mapping_cookie_t> m_modifierMapRequest;
    std::uint16_t m_mapLocks = HotkeysMatch::LockMask;
    int m_nextId = FirstHotkeyId;
    std::vector<Registration> m_registrations;
    // Context of the owners' destroyed connections, so they end with us.
    QObject m_context;
};

} // namespace

std::unique_ptr<HotkeyService> createX11Hotkeys()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return nullptr;
    // The root window of the screen the display names, as Qt's connection
    // opened it.
    char* host = nullptr;
    int display = 0;
    int screenNumber = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screenNumber))
        std::free(host);
    else
        screenNumber = 0;
    xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screen.rem > 1; ++i)
        xcb_screen_next(&screen);
    if (!screen.rem)
        return nullptr;
    return std::make_unique<X11Hotkeys>(connection, screen.data->root);
}
