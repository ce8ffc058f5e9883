#!/usr/bin/env python3
"""Plays a short session with Tavolin on a virtual X screen and photographs its windows.

    screenshot_session.py [--every-window] PROGRAM OUTPUT_DIR

Starts Xvfb (no window manager), a pseudo-terminal whose far end this script plays as the
modem and the MUCK, and PROGRAM on COM 2 of it, in a fresh directory with a room picture and
two old logs. It presses keys as a player does (xdotool), answers as the server would, and
writes main-window.png, player-list.png, picture.png and log-dialog.png into OUTPUT_DIR
(import from ImageMagick). --every-window also photographs the port, connect and user macro
dialogs, for a look at their layout. Needs xvfb, xdotool and imagemagick.
"""
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time
import tty
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "resources"))
from draw_images import write_bmp  # noqa: E402

SCREEN = "1024x768x24"
PATIENCE = 20  # seconds to wait for any one thing the program should do

WELCOME = (
    b"AT&FE1M1Q0V1X1S11=60\r\r\nOK\r\n"
    b"CONNECT 9600\r\n\r\n"
    b"Welcome to Brightwater MUCK, the lantern city.\r\n"
    b"connect <name> <password>   to play a character you have\r\n"
    b"WHO                         to see who is awake\r\n\r\n"
    b"Connected as Wren.\r\n"
)
ROOM = (
    b"[vyrt] #42 The Lantern Courtyard\r\n"
    b"[on]\r\n"
    b"The Lantern Courtyard(#42R)\r\n"
    b"Paper lanterns sway over wet cobbles. A fountain murmurs in the middle\r\n"
    b"of the yard, and the canal road leads north towards the market.\r\n"
    b"Obvious exits: north, east, in\r\n"
    b"[off]\r\n"
    b"Ann says, \"Evening, Wren! The ferry is late again.\"\r\n"
    b"Bob waves.\r\n"
)
PLAYERS = (
    b"[on]\r\n"
    b"The players awake here are Ann, Bob, and Cy.\r\n"
    b"The idlers here are Fay [3m], and Gus [12m].\r\n"
    b"The sleepers here are Dan, and Eve.\r\n"
    b"The puppets here are Pip, and Tok.\r\n"
    b"[off]\r\n"
)


def courtyard(x, y):
    """A courtyard at night on a 200 by 150 grid: stars over a house with lit windows, a line
    of paper lanterns, cobbles and a round fountain."""
    if y < 64:
        pixel = (18 + y // 4, 26 + y // 4, 60 + y // 2)  # the sky, lighter towards the roofs
        scatter = (x * 374761393 + y * 668265263) & 0xFFFFFFFF
        scatter = ((scatter ^ (scatter >> 13)) * 1274126177) & 0xFFFFFFFF
        if scatter % 157 == 0:
            pixel = (235, 235, 205)  # a star
    elif y < 112:
        pixel = (112, 72, 52) if (y // 6) % 2 else (104, 66, 48)  # the house's boards
        if 86 <= x <= 114 and y >= 84:
            pixel = (58, 34, 20)  # its door
        for left in (16, 46, 140, 170):
            if left <= x <= left + 16 and 74 <= y <= 92:
                pixel = (96, 60, 40) if x in (left + 8,) or y == 83 else (250, 205, 95)
    else:
        pixel = (88, 88, 98) if (x // 10 + y // 7) % 2 else (74, 74, 84)  # cobbles
        if ((x - 100) / 34) ** 2 + ((y - 131) / 11) ** 2 <= 1:
            pixel = (70, 135, 195)  # the fountain's water
        elif ((x - 100) / 38) ** 2 + ((y - 131) / 14) ** 2 <= 1:
            pixel = (150, 150, 160)  # its stone rim
    sag = 40 + (x - 100) ** 2 // 420  # the lantern line hangs between the roofs
    if y == sag:
        pixel = (150, 140, 110)
    for middle in (40, 70, 100, 130, 160):
        top = 40 + (middle - 100) ** 2 // 420
        if abs(x - middle) <= 4 and top + 1 <= y <= top + 10:
            pixel = (245, 95, 60) if abs(x - middle) < 4 else (200, 60, 40)
    return pixel


def wait_for(what, check):
    deadline = time.monotonic() + PATIENCE
    while time.monotonic() < deadline:
        found = check()
        if found:
            return found
        time.sleep(0.1)
    sys.exit(f"screenshots: gave up waiting for {what}")


class Screen:
    def __init__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN, "-dpi", "96",
             "-nolisten", "tcp"],
            pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            self.display = ":" + numbers.readline().strip()
        self.env = dict(os.environ, DISPLAY=self.display)

    def tool(self, *command):
        return subprocess.run(command, env=self.env, capture_output=True, text=True).stdout

    def window(self, title):
        """The id of the shown window whose title starts with `title`."""
        def shown():
            ids = self.tool("xdotool", "search", "--onlyvisible", "--name", "^" + title).split()
            return ids[0] if ids else None
        return wait_for(f"the window {title!r}", shown)

    def keys(self, window, *keys):
        self.tool("xdotool", "windowfocus", "--sync", window)
        for key in keys:
            self.tool("xdotool", "key", "--clearmodifiers", key)
            time.sleep(0.3)

    def type(self, window, text):
        self.tool("xdotool", "windowfocus", "--sync", window)
        self.tool("xdotool", "type", "--delay", "50", text)

    def photograph(self, window, path):
        self.tool("xdotool", "windowraise", window)
        time.sleep(1.0)  # the raised window paints itself
        subprocess.run(["import", "-window", window, str(path)], env=self.env, check=True)

    def close(self):
        self.server.terminate()
        self.server.wait()


class Server:
    """The modem and the MUCK on the far end of the pseudo-terminal."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        self.device = os.ttyname(self.slave)
        self.heard = b""

    def hear(self, text):
        def arrived():
            ready, _, _ = select.select([self.master], [], [], 0.1)
            if ready:
                self.heard += os.read(self.master, 4096)
            return text in self.heard
        wait_for(f"the program to send {text!r}", arrived)
        self.heard = self.heard[self.heard.index(text) + len(text):]

    def say(self, text):
        os.write(self.master, text)


def main():
    arguments = sys.argv[1:]
    every_window = arguments[:1] == ["--every-window"]
    if every_window:
        arguments = arguments[1:]
    if len(arguments) != 2:
        sys.exit(__doc__)
    program, output = Path(arguments[0]).resolve(), Path(arguments[1])
    for tool in ("Xvfb", "xdotool", "import"):
        if not shutil.which(tool):
            sys.exit(f"screenshots: {tool} is missing (apt-get install xvfb xdotool imagemagick)")
    output.mkdir(parents=True, exist_ok=True)
    work = Path(tempfile.mkdtemp(prefix="muck-", dir="/tmp"))
    (work / "pictures").mkdir()
    write_bmp(work / "pictures" / "42.BMP", 200, 150, courtyard)
    for old in ("tvlog001.txt", "tvlog002.txt"):
        (work / old).write_bytes(b"An evening at the market.\r\n")
    server = Server()
    (work / "TAVOLIN.INI").write_bytes(
        f"[Directories]\r\nProgramPath={work}/\r\nPicturePath={work}/pictures/\r\n\r\n"
        "[Characters]\r\n\r\n"
        "[User Keys]\r\n0,&Hug\r\n1,&Ferry\r\n2,Sc&out\r\n\r\n"
        f"[Ports]\r\nCOM2={server.device}\r\n\r\n".encode())
    screen = Screen()
    tavolin = subprocess.Popen([str(program)], cwd=work,
                               env=dict(screen.env, QT_QPA_PLATFORM="xcb", QT_FONT_DPI="96"))
    try:
        port = screen.window("Initialize Port")
        time.sleep(0.5)
        if every_window:
            screen.photograph(port, output / "port-dialog.png")
        screen.keys(port, "Return")  # OK: COM 2 at 9600
        server.hear(b"AT&FE1M1Q0V1X1S11=60\r")
        server.say(WELCOME)
        main_window = screen.window("Tavolin")
        screen.keys(main_window, "F3")  # Game > Initialize
        server.hear(b"OUTPUTSUFFIX [off]\r")
        server.say(ROOM)
        picture = screen.window("PICTURE")
        screen.keys(main_window, "alt+d")  # the direction pad
        screen.keys(main_window, "alt+v", "t")  # View > Timer
        screen.keys(main_window, "alt+p")  # Players
        server.hear(b"who\r")
        server.say(PLAYERS)
        players = screen.window("Player List")
        screen.type(main_window, "look fountain")
        screen.photograph(main_window, output / "main-window.png")
        screen.photograph(picture, output / "picture.png")
        screen.photograph(players, output / "player-list.png")
        screen.keys(main_window, "alt+l")  # Open Log
        log = screen.window("Open Log File")
        time.sleep(1.0)  # the lists fill from the disk
        screen.photograph(log, output / "log-dialog.png")
        if every_window:
            screen.keys(log, "Escape")
            screen.keys(main_window, "F4")
            macros = screen.window("User Macros")
            screen.photograph(macros, output / "user-macros.png")
            screen.keys(macros, "Escape")
            screen.keys(main_window, "F2")
            connect = screen.window("Connect to a Character")
            time.sleep(1.0)  # the password key is looked for
            screen.photograph(connect, output / "connect-dialog.png")
    finally:
        tavolin.terminate()
        tavolin.wait()
        screen.close()
        shutil.rmtree(work, ignore_errors=True)
    print(f"screenshots: wrote four pictures into {output}")


if __name__ == "__main__":
    main()
