#!/usr/bin/python3
"""Reads and drives the running player over AT-SPI, as a screen reader does.

Usage: a11y_client.py PID INI SONG...

PID is the player's process, INI its settings file, SONG the names of the
listed songs in list order. Prints "ok: ..." for each check that holds and
"event: ..." for each name change the player announced; exits 1 at the first
check that fails.
"""
import os
import re
import subprocess
import sys
import time
import urllib.parse

import pyatspi
from gi.repository import GLib

pid = int(sys.argv[1])
ini = sys.argv[2]
songs = sys.argv[3:]

BOX = "图片框1"

# The controls that have a visible form: name, parent, rectangle in the
# parent's client area, and the role and name a screen reader must find.
# The timer and the media-playback control have no visible form.
CONTROLS = [
    ("透明标签8", None, (224, 42, 51, 24), "label", "音量调节"),
    ("透明标签_模式", None, (5, 45, 158, 24), "label", ""),
    ("透明标签_歌曲名称", None, (7, 0, 272, 32), "label", ""),
    ("标签4", None, (2, 40, 279, 30), "label", ""),
    ("标签3", BOX, (0, 1, 279, 30), "label", ""),
    ("透明标签7", None, (232, 78, 48, 24), "label", "退出播放"),
    ("透明标签6", None, (166, 78, 24, 24), "label", "静音"),
    ("透明标签5", None, (126, 77, 36, 24), "label", "下一首"),
    ("透明标签4", None, (98, 77, 24, 24), "label", "继续"),
    ("透明标签3", None, (68, 77, 24, 24), "label", "暂停"),
    ("透明标签2", BOX, (38, 75, 24, 24), "label", "播放"),
    ("透明标签1", BOX, (-2, 74, 36, 24), "label", "上一首"),
    ("标签2", None, (263, 71, 16, 8), "label", "+"),
    ("标签1", BOX, (181, 70, 16, 8), "label", "-"),
    ("横向滚动条1", BOX, (181, 71, 97, 8), "scroll bar", "音量调节"),
    ("图形按钮_退出", BOX, (249, 100, 18, 18), "push button", "退出播放"),
    ("图形按钮_静音", BOX, (166, 99, 18, 18), "push button", "静音"),
    ("图形按钮_继续", BOX, (101, 99, 18, 18), "push button", "继续"),
    ("图形按钮_暂停", BOX, (69, 99, 18, 18), "push button", "暂停"),
    ("图形按钮_下一首", BOX, (133, 99, 21, 21), "push button", "下一首"),
    ("图形按钮_上一首", BOX, (6, 98, 19, 21), "push button", "上一首"),
    ("图形按钮_播放", BOX, (35, 96, 24, 24), "push button", "播放"),
    ("列表框1", None, (0, 125, 283, 84), "list", "歌曲列表"),
    ("滑块条1", BOX, (-9, 21, 288, 32), "slider", "播放进度"),
    (BOX, None, (0, 0, 286, 121), "panel", ""),
]


def fail(why):
    print("FAIL: " + why, flush=True)
    sys.exit(1)


def ok(what):
    print("ok: " + what, flush=True)


events = []


def on_name_changed(event):
    # The name is read as the event arrives: the client's cache holds the
    # name the event carried.
    try:
        events.append((event.source.getRoleName(), event.source.name))
    except Exception as error:  # the source may be gone already
        events.append(("?", repr(error)))


def pump(seconds=0.0):
    """Lets the event listener run for a while."""
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while True:
        while context.iteration(False):
            pass
        if time.monotonic() >= end:
            return
        time.sleep(0.02)


def wait_until(test, seconds=10.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        pump()
        value = test()
        if value:
            return value
        time.sleep(0.05)
    return test()


def application():
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            pass
    return None


def nodes(root):
    stack = [root]
    while stack:
        node = stack.pop()
        yield node
        stack.extend(child for child in node if child is not None)


def extents(node):
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (e.x, e.y, e.width, e.height)


def player_status():
    out = subprocess.run(["playerctl", "-p", "qingyou_player", "metadata", "--format", "{{status}} {{xesam:url}}"],
                         capture_output=True, text=True)
    return out.stdout.strip()


def stored_volume():
    with open(ini, encoding="utf-8") as f:
        found = re.search(r"^路径2=(.*)$", f.read(), re.M)
    return found.group(1).strip() if found else None


def press(node, what):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        fail(f"{what} has no press action, only {names}")
    action.doAction(names.index("Press"))


pyatspi.Registry.registerEventListener(on_name_changed, "object:property-change:accessible-name")

app = wait_until(application, 15)
if app is None:
    fail(f"no application of process {pid} on the accessibility bus")
window = wait_until(lambda: next((n for n in app if n.getRoleName() == "frame"), None))
if window is None or window.name != "欢迎使用青柚MP3播放器":
    fail(f"the player's window is not on the accessibility bus: {window and window.name!r}")

# The client area is the window's child that is not the menu bar; the
# picture box's children lie in its own client area, inside its edge.
client = next(n for n in window if n.getRoleName() != "menu bar")
origin = {None: extents(client)[:2]}
found = {}


def locate(name, parent, rect):
    ox, oy = origin[parent]
    want = (ox + rect[0], oy + rect[1], rect[2], rect[3])
    hits = [n for n in nodes(client) if n.getRoleName() != "filler" and extents(n) == want]
    if len(hits) != 1:
        fail(f"{name}: {len(hits)} nodes at {want}: {[(n.getRoleName(), n.name) for n in hits]}")
    return hits[0]


# The box first: the others of the box are placed by its client area.
for name, parent, rect, role, label in reversed(CONTROLS):
    node = locate(name, parent, rect)
    found[name] = node
    if name == BOX:
        origin[BOX] = extents(next(n for n in node if n.getRoleName() == "filler"))[:2]
    got = (node.getRoleName(), node.name)
    print(f"  {name:<12} {got[0]:<12} {got[1]!r}", flush=True)
    if got != (role, label):
        fail(f"{name} is {got}, not {(role, label)}")
ok(f"all {len(CONTROLS)} visible controls have their roles and names")

for name, _, _, role, _ in CONTROLS:
    if role == "push button":
        action = found[name].queryAction()
        if [action.getName(i) for i in range(action.nActions)][:1] != ["Press"]:
            fail(f"{name} offers no press action first")
for name, low, high, now in (("横向滚动条1", 0, 100, 100), ("滑块条1", 1, 100, 1)):
    value = found[name].queryValue()
    if (value.minimumValue, value.maximumValue, value.currentValue) != (low, high, now):
        fail(f"{name} reads {value.currentValue} of {value.minimumValue}..{value.maximumValue}")
ok("each picture button offers Press; the bars give their value and range")

# The list's items, read and selected as a screen reader does.
items = [n for n in found["列表框1"] if n.getRoleName() == "list item"]
if [n.name for n in items] != songs:
    fail(f"the list reads {[n.name for n in items]}, not {songs}")
item = items[1]
toggle = item.queryAction()
toggle.doAction([toggle.getName(i) for i in range(toggle.nActions)].index("Toggle"))
if not wait_until(lambda: item.getState().contains(pyatspi.STATE_SELECTED)):
    fail("the second item did not become selected")
ok(f"the list reads its items and selects {item.name!r}")

song = found["透明标签_歌曲名称"]
events.clear()
press(found["图形按钮_播放"], "图形按钮_播放")
if not wait_until(lambda: song.name == songs[1]):
    fail(f"after 播放 the song label reads {song.name!r}, not {songs[1]!r}")


def playing(index):
    def test():
        status = player_status()
        return status.startswith("Playing ") and urllib.parse.unquote(status).endswith("/" + songs[index])
    return test


if not wait_until(playing(1)):
    fail(f"Press on 图形按钮_播放 did not play {songs[1]!r}: {player_status()!r}")
ok(f"Press on 图形按钮_播放 plays the selected song and the song label reads {song.name!r}")

press(found["图形按钮_下一首"], "图形按钮_下一首")
if not wait_until(lambda: song.name == songs[2]):
    fail(f"after 下一首 the song label reads {song.name!r}, not {songs[2]!r}")
if not wait_until(playing(2)):
    fail(f"Press on 图形按钮_下一首 did not play {songs[2]!r}: {player_status()!r}")
ok(f"after 下一首 the song label reads {song.name!r}")
# At the end of the list 下一首 plays the last song again: the caption is
# written with the name it has, and no name change is announced.
press(found["图形按钮_下一首"], "图形按钮_下一首")
pump(1.0)
announced = [name for role, name in events if role == "label"]
for role, name in events:
    print(f"event: object:property-change:accessible-name on {role} {name!r}", flush=True)
if announced != songs[1:3]:
    fail(f"the name changes announced were {announced}, not {songs[1:3]}")
ok("each song change sent the song label's name-changed event with the new name, and only a change did")

# The mode commands, pressed in the menu over AT-SPI.
mode = found["透明标签_模式"]
menu = {n.name: n for n in nodes(window) if n.getRoleName() == "menu item"}
for command in ("单曲循环模式", "列表循环模式", "顺序播放模式"):
    events.clear()
    press(menu[command], command)
    if not wait_until(lambda: mode.name == command + ":"):
        fail(f"after {command} the mode label reads {mode.name!r}")
    if not wait_until(lambda: ("label", command + ":") in events):
        fail(f"{command} sent no name-changed event: {events}")
    ok(f"after {command} the mode label reads {mode.name!r}, announced")

# The volume bar and the slider moved through the Value interface, as the
# user moves them.
volume = found["横向滚动条1"].queryValue()
volume.currentValue = 40
if not wait_until(lambda: stored_volume() == "40"):
    fail(f"the volume set to 40 stored 路径2={stored_volume()}")
if volume.currentValue != 40:
    fail(f"the volume bar reads {volume.currentValue} after it was set to 40")
ok("the volume bar set to 40 through Value stores 路径2=40")

progress = found["滑块条1"].queryValue()
progress.currentValue = 20


def position():
    out = subprocess.run(["playerctl", "-p", "qingyou_player", "position"], capture_output=True, text=True)
    try:
        return float(out.stdout)
    except ValueError:
        return -1.0


if not wait_until(lambda: 20 <= position() < 25):
    fail(f"the slider set to 20 through Value left the song at {position()} s")
ok(f"the slider set to 20 through Value seeks: the song stands at {position():.1f} s")

# Last, 退出播放 pressed over AT-SPI ends the player; the caller checks
# the exit code.
press(found["图形按钮_退出"], "图形按钮_退出")
ok("pressed 图形按钮_退出")
