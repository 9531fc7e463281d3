# shellcheck shell=bash
# Steps shared by the tests against KDE's parts; each test_*.sh sources this
# file. The tests run inside scripts/kde-session: WAYLAND_DISPLAY names
# kwin's socket, the session bus has kwin's kglobalaccel and the portals,
# and kwin lets kwin_client press keys. The Wayland tests' steps come from
# wayland-lib.sh.
. "$(dirname "$0")/../wayland/wayland-lib.sh"

[ "${XDG_CURRENT_DESKTOP:-}" = KDE ] || fail "run the test inside scripts/kde-session"
client=${QY_KWIN_CLIENT:-}
[ -x "$client" ] || skip "kwin_client was not built (wayland-client, wayland-protocols or plasma-wayland-protocols missing)"

# keys COMBO...: real key presses through kwin ("alt+x").
keys() { "$client" keys "$@" 2>"$work/keys.err" || fail "kwin_client keys $*: $(cat "$work/keys.err")"; }

# components: kglobalaccel's shortcut components, one a line ("qingyou_player").
components() {
  dbus-send --session --print-reply --dest=org.kde.kglobalaccel /kglobalaccel org.kde.KGlobalAccel.allComponents |
    sed -n 's|.*object path "/component/\(.*\)"|\1|p'
}

# settings_opened: the arguments of each start of the shortcut settings.
settings_opened() { cat "$QY_SESSION_DIR/systemsettings.log" 2>/dev/null; }
