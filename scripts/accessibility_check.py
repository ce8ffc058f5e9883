#!/usr/bin/python3
"""Plays the screenshot session with Tavolin on the desktop's accessibility bus and prints
what a screen reader finds there: each window's tree of names, roles and states, and the
events it hears while the room, the player list, a long wait and its answer arrive.

    dbus-run-session -- scripts/accessibility_check.py build/src/app/tavolin

Needs at-spi2-core, gir1.2-atspi-2.0 and what scripts/screenshots needs. A check to read, not
a test: it takes about a minute, half of it waiting for the lag meter to turn yellow.
"""
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
import screenshot_session as ss  # noqa: E402
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib

# The bus a desktop starts; its registry is started on demand.
launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
time.sleep(1.5)
events = []


def heard(event):
    try:
        src = event.source
        events.append(f"{event.type}: role={src.get_role_name()} name={src.get_name()!r} detail={event.any_data!r}")
    except Exception as e:
        events.append(f"{event.type}: ({e})")


listener = Atspi.EventListener.new(heard)
for kind in ("object:property-change:accessible-name", "object:property-change:accessible-description",
             "object:text-changed:insert", "window:activate", "object:state-changed:focused"):
    listener.register(kind)


def pump(seconds=0.5):
    end = time.monotonic() + seconds
    ctx = GLib.MainContext.default()
    while time.monotonic() < end:
        while ctx.iteration(False):
            pass
        time.sleep(0.02)


def app():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        a = desktop.get_child_at_index(i)
        if a and "tavolin" in (a.get_name() or "").lower():
            return a
    return None


def dump(node, depth=0, out=None, limit=400):
    if node is None or len(out) > limit:
        return
    states = node.get_state_set()
    flags = [s for s, st in (("showing", Atspi.StateType.SHOWING), ("enabled", Atspi.StateType.ENABLED),
             ("focusable", Atspi.StateType.FOCUSABLE), ("checked", Atspi.StateType.CHECKED),
             ("editable", Atspi.StateType.EDITABLE), ("default", Atspi.StateType.IS_DEFAULT),
             ("read-only", Atspi.StateType.READ_ONLY)) if states.contains(st)]
    line = f"{'  '*depth}{node.get_role_name()} name={node.get_name()!r}"
    d = node.get_description()
    if d: line += f" desc={d!r}"
    try:
        t = node.get_text_iface()  # noqa
        if t:
            n = Atspi.Text.get_character_count(t)
            line += f" text[{n}]={Atspi.Text.get_text(t, 0, min(n, 60))!r}"
    except Exception:
        pass
    rel = []
    try:
        for r in node.get_relation_set():
            if r.get_relation_type() == Atspi.RelationType.LABELLED_BY:
                rel.append(r.get_target(0).get_name())
    except Exception:
        pass
    if rel: line += f" labelled-by={rel}"
    line += " [" + ",".join(flags) + "]"
    out.append(line)
    for i in range(node.get_child_count()):
        dump(node.get_child_at_index(i), depth + 1, out, limit)


def show(title, node):
    out = []
    dump(node, 0, out)
    print(f"===== {title}")
    print("\n".join(out))


def window(title):
    a = app()
    for i in range(a.get_child_count()):
        w = a.get_child_at_index(i)
        if w and (w.get_name() or "").startswith(title):
            return w
    return None

work = Path(tempfile.mkdtemp(prefix="muck-", dir="/tmp"))
(work / "pictures").mkdir()
ss.write_bmp(work / "pictures" / "42.BMP", 200, 150, ss.courtyard)
server = ss.Server()
(work / "TAVOLIN.INI").write_bytes(
    f"[Directories]\r\nProgramPath={work}/\r\nPicturePath={work}/pictures/\r\n\r\n"
    f"[Characters]\r\n\r\n[User Keys]\r\n\r\n[Ports]\r\nCOM2={server.device}\r\n\r\n".encode())
screen = ss.Screen()
env = dict(screen.env, QT_QPA_PLATFORM="xcb", QT_ACCESSIBILITY="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
tavolin = subprocess.Popen([sys.argv[1]], cwd=work, env=env)
try:
    port = screen.window("Initialize Port")
    pump(2)
    print("application:", app() and app().get_name())
    show("port dialog", window("Initialize Port"))
    screen.keys(port, "Return")
    server.hear(b"AT&FE1M1Q0V1X1S11=60\r")
    server.say(ss.WELCOME)
    main = screen.window("Tavolin")
    pump(1)
    screen.keys(main, "F3")
    server.hear(b"OUTPUTSUFFIX [off]\r")
    events.clear()
    server.say(ss.ROOM)
    screen.window("PICTURE")
    pump(1.5)
    print("===== events while the room arrived")
    print("\n".join(events[:40]))
    events.clear()
    show("main window", window("Tavolin"))
    show("picture window", window("PICTURE"))
    screen.keys(main, "alt+p")
    server.hear(b"who\r")
    server.say(ss.PLAYERS)
    screen.window("Player List")
    pump(1.5)
    print("===== events for Players")
    print("\n".join(events[:40]))
    events.clear()
    show("player list", window("Player List"))
    # the lag meter: send a command and let it wait past 30 seconds
    screen.type(main, "look")
    screen.keys(main, "Return")
    server.hear(b"look\r")
    pump(32)
    print("===== events while waiting 32 s for an answer")
    print("\n".join(e for e in events if "description" in e or "Lag" in e))
    events.clear()
    server.say(b"[on]\r\nYou see nothing special.\r\n[off]\r\n")
    pump(1.5)
    print("===== events for the answer")
    print("\n".join(events[:20]))
    events.clear()
    for keys, title in (("alt+l", "Open Log File"), ("F2", "Connect to a Character"),
                        ("F4", "User Macros")):
        screen.keys(main, keys)
        screen.window(title)
        pump(2)
        show(title, window(title))
        screen.keys(screen.window(title), "Escape")
        pump(1)
    screen.keys(main, "alt+h", "a")  # Help > About
    pump(1.5)
    tavolin_app = app()
    print("===== windows now:")
    for i in range(tavolin_app.get_child_count()):
        shown = tavolin_app.get_child_at_index(i)
        print(f"{shown.get_role_name()} name={shown.get_name()!r}")
finally:
    tavolin.terminate()
    tavolin.wait()
    screen.close()
    launcher.terminate()
    shutil.rmtree(work, ignore_errors=True)
