#!/usr/bin/python3
"""A new player's first game, end to end: `make play` on a private 640 x 480 X server with
free ports given through LOGIN_PORT and WORLD_PORT alone, a fresh server data folder and a
fresh home with no settings. xdotool does what a player does (nothing else touches the client): types an account
and password, picks the world, names a character and spends its points with the mouse,
creates it, enters the meadow, walks forward, says a line and sets the chat's height with a
command, then closes the window as a window manager would.

Every step waits on the local server's log for what the client must have sent: the
credentials byte for byte, the world picked by name, the character list request, the
creation payload, entering with the created character's id, the zone reply, movement
reports advancing along the heading and the chat line. Zoomed out, the creature's bolt shows
its violet after its cast and is gone again 5 s later. Screen captures (ImageMagick's
import, read with PIL) show the login screen, the meadow after the spawn and after the walk.
At the end `make play` has exited 0 with both ports free, the settings remember the account
and name no port (make play named it for the run only), and the character's profile holds the chat height and a camera pose within its ranges.

Then the player returns: `build/game` alone, with sound on and written by SDL's disk driver,
against a server the test starts on the same ports and data folder. Only the password is typed
(the account is remembered), Return on the world and on the selection (which lists the
character) enters the meadow, and the sound written holds the interface clicks, each compared
with the click's wave file as sox converts it. It prints two figures: the login Return to the
zone ready, and the client's frame rate in the meadow.

Usage: first_game_test.py SOURCE_DIR BUILD_DIR
"""
import configparser
import glob
import io
import math
import os
import signal
import socket
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checks import check, check_equal, finish, private_folder  # noqa: E402
import xserver  # noqa: E402
import xwindow  # noqa: E402

SOURCE, BUILD = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
ACCOUNT, PASSWORD = "wanderer", "Moss7gate"
WORLD = "Ostrevane"  # the local login server's first world
NAME = "Brannoc"
LINE = "hello from the meadow"
# Class 0 (the one creation starts on) and its base attributes, as the client's class table
# and the server's checks hold them; at most 25 points added to one attribute, 30 in all.
BASE = (40, 30, 40, 20)
CAMERA_PITCH, CAMERA_DISTANCE = (-65.0, 80.0), (0.0, 15.0)

# Places on the 640 x 480 screen (y down) worked out from the screens' layouts: the creation
# window is 260 x 330 at 20 pixels from the right edge, centred vertically (x 360..620,
# y 75..405); the + button of attribute i is 26 x 22 at (204, 124 + 30 i) from its top-left
# corner, and the create button 140 x 26, centred, its bottom 16 above the window's.
CREATE_LEFT, CREATE_TOP = 360, 75


def plus_button(i):
    return CREATE_LEFT + 204 + 13, CREATE_TOP + 124 + 30 * i + 11


CREATE_BUTTON = (CREATE_LEFT + 130, 405 - 16 - 13)
CREATE_REGION = (CREATE_LEFT, CREATE_TOP, CREATE_LEFT + 260, CREATE_TOP + 330)
# Left of the creation window the preview's character stands, with nothing else that moves.
PREVIEW_REGION = (20, 40, CREATE_LEFT - 20, 440)
# The login panel is 200 x 280, centred (x 220..420, y 100..380); the remember toggle is 16 x
# 16, 23 from its left edge, its bottom 72 below the middle line (y 304..320).
REMEMBER_TOGGLE = (220 + 23 + 8, 304 + 8)

folder = private_folder("ostrevane-first-game-")
data = os.path.join(folder, "data")
home = os.path.join(folder, "home")
user = os.path.join(home, ".local", "share", "Ostrevane")
server_log = os.path.join(data, "server.log")


def locale_text(key):
    """The demo locale's text of a key (KEY<TAB>KIND<TAB>VALUE lines), None when absent."""
    with open(os.path.join(SOURCE, "content", "locale", "english.tsv"), encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if fields[0] == key and len(fields) >= 3:
                return fields[2]
    return None


def expected_credentials():
    """The credentials as they travel: a text with its terminator, prefix and separator from
    the locale file."""
    prefix, separator = locale_text("0x038D8B88"), locale_text("0x13F47486")
    return (prefix + ACCOUNT + separator + PASSWORD).replace("\\t", "\t").encode("latin-1") + b"\0"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def port_free(port):
    """Nothing listens on the port and it can be bound again."""
    with socket.socket() as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("127.0.0.1", port))
            return True
        except OSError:
            return False


def server_lines():
    try:
        with open(server_log, encoding="utf-8", errors="replace") as f:
            return f.read().splitlines()
    except OSError:
        return []


def events(name, after=0):
    """[(line index, words after the event name)] of the server's "event N NAME ..." lines."""
    out = []
    for i, line in enumerate(server_lines()):
        words = line.split(" ", 3)
        if i >= after and len(words) >= 3 and words[0] == "event" and words[2] == name:
            out.append((i, words[3] if len(words) > 3 else ""))
    return out


def wait_event(name, predicate=lambda detail: True, after=0, timeout=30.0):
    """The first (index, detail) of event NAME at or after line `after` that satisfies
    predicate, polling the log until timeout; None when it never came."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        for index, detail in events(name, after):
            if predicate(detail):
                return index, detail
        time.sleep(0.1)  # polling the log, with a deadline
    return None


def game_message(opcode):
    """A predicate on "game" details: this opcode, answering the payload's bytes."""
    return lambda detail: detail.split(" ")[0] == str(opcode)


def payload(detail):
    words = detail.split(" ")
    return b"" if len(words) < 2 or words[1] == "-" else bytes.fromhex(words[1])


def capture(display):
    """The whole screen as a PIL image (ImageMagick's import of the root window)."""
    from PIL import Image
    shot = subprocess.run(["import", "-display", display, "-window", "root", "png:-"],
                          capture_output=True, timeout=30)
    if shot.returncode != 0:
        return None
    return Image.open(io.BytesIO(shot.stdout)).convert("RGB")


def colours(image):
    return len(image.getcolors(1 << 24)) if image is not None else 0


def difference(a, b, region=None):
    """The mean absolute difference of two captures per channel (0..255), over a region
    (left, top, right, bottom) or the whole screen."""
    from PIL import ImageChops, ImageStat
    if a is None or b is None:
        return 0.0
    if region:
        a, b = a.crop(region), b.crop(region)
    return sum(ImageStat.Stat(ImageChops.difference(a, b)).mean) / 3


def changed_pixels(a, b, region):
    """How many pixels of the region differ by more than 8 in some channel."""
    from PIL import ImageChops
    if a is None or b is None:
        return 0
    d = ImageChops.difference(a.crop(region), b.crop(region)).convert("RGB")
    return sum(1 for p in d.getdata() if max(p) > 8)


def wait_preview_moves(timeout=5.0):
    """The preview's character moves without input (it breathes): a capture whose preview box
    differs from the first one's within the timeout; the number of pixels that differ."""
    first, deadline = capture(x.display), time.time() + timeout
    while time.time() < deadline:
        time.sleep(0.2)  # polling the screen, with a deadline
        moved = changed_pixels(first, capture(x.display), PREVIEW_REGION)
        if moved >= 20:
            return moved
    return 0


def wait_picture_change(before, region=None, timeout=30.0):
    """The first capture that differs clearly from `before` (a screen or the camera changed,
    not a cloud drifting), shows more than flat colours and agrees with the capture before it:
    the screen has settled, so it is not a frame of a state passed through on the way. None
    when none came."""
    deadline, previous = time.time() + timeout, None
    while time.time() < deadline:
        shot = capture(x.display)
        if colours(shot) > 64 and difference(shot, before, region) > 12:
            if previous is not None and difference(shot, previous, region) < 4:
                keep(shot, "changed")
                return shot
            previous = shot
        else:
            previous = None
        time.sleep(0.1)  # polling the screen, with a deadline
    return None


def keep(shot, name):
    """With OSTREVANE_E2E_SHOTS naming a folder, captures are kept there to be looked at."""
    folder = os.environ.get("OSTREVANE_E2E_SHOTS")
    if folder and shot is not None:
        os.makedirs(folder, exist_ok=True)
        shot.save(os.path.join(folder, "%s-%.3f.png" % (name, time.time())))


def press_until(window, key_name, event, predicate, after, attempts=5, timeout=3.0):
    """Presses the key until the server logs the event it leads to. A press that comes
    before the screen is ready to take it does nothing, and the server logs what a taken
    press sends within milliseconds, so pressing again after the timeout is safe."""
    for attempt in range(attempts):
        key(window, key_name)
        got = wait_event(event, predicate, after=after, timeout=timeout)
        if got:
            return got
    return None


def key(window, *keys):
    """Keys to the focused window (events sent to a window by id are marked as synthetic)."""
    xwindow.xdotool("windowfocus", "--sync", window)
    xwindow.xdotool("key", "--delay", 80, *keys)


def type_text(text, delay=60):
    xwindow.xdotool("type", "--delay", delay, text)


def click(x, y):
    """Press and release with the button held over a frame or more: a press and release
    that both fall between two frames would pass unseen."""
    xwindow.xdotool("mousemove", x, y)
    time.sleep(0.1)
    xwindow.xdotool("mousedown", 1)
    time.sleep(0.12)
    xwindow.xdotool("mouseup", 1)
    time.sleep(0.12)


def forward_steps(reports):
    """(along, across) of each pair of successive running-forward reports with one heading:
    how far the player moved along the heading and across it."""
    steps = []
    for a, b in zip(reports, reports[1:]):
        if a[2] & 1 and b[2] & 1 and a[6] == b[6]:
            h = math.radians(a[6])
            dx, dz = b[3] - a[3], b[5] - a[5]
            steps.append((dx * -math.sin(h) + dz * -math.cos(h), dx * math.cos(h) - dz * math.sin(h)))
    return steps


def reports(after):
    """[(opcode, state, direction, x, y, z, heading)] of the movement reports the server logged."""
    out = []
    for _, detail in events("report", after):
        words = detail.split()
        if len(words) == 7:
            out.append(tuple(int(w) for w in words[:3]) + tuple(float(w) for w in words[3:]))
    return out


def play():
    """Runs the whole game; answers whether it reached the end (a failed wait stops it)."""
    window = xwindow.wait_for_window("Ostrevane Client", timeout=90, proc=make)
    xwindow.xdotool("windowfocus", "--sync", window)

    # The login screen over the background zone: wait until it is drawn (more than the few
    # colours of a window not yet drawn into).
    deadline, shot = time.time() + 60, None
    while time.time() < deadline:
        shot = capture(x.display)
        if colours(shot) > 64:
            break
        time.sleep(0.5)
    check("the login screen shows more than one flat colour", colours(shot) > 64, colours(shot))

    # A new player has nothing remembered: ticking the remember toggle keeps the account.
    xwindow.xdotool("windowfocus", "--sync", window)
    click(*REMEMBER_TOGGLE)
    type_text(ACCOUNT)
    key(window, "Tab")
    type_text(PASSWORD)
    key(window, "Return")
    expected = expected_credentials()
    sent = wait_event("credentials", timeout=30)
    check_equal("the login server got the credentials byte for byte",
                sent and bytes.fromhex(sent[1]), expected)
    if not sent:
        return False

    # The world list comes in and the first world is highlighted: Return connects to it.
    listed = wait_event("game", game_message(1), after=sent[0], timeout=30)
    check("the client asked for the world list", listed is not None)
    # Taken before the world is picked: once it is, creation can follow within milliseconds.
    world_list_shot = capture(x.display)
    picked = press_until(window, "Return", "game", game_message(3), after=sent[0])
    check("login 3 names the world", picked and payload(picked[1]).startswith(WORLD.encode() + b"\0"),
          picked)
    if not picked:
        return False

    asked = wait_event("game", game_message(1), after=picked[0], timeout=30)
    check("the world server gets the character list request (world 1)", asked is not None)
    if not asked:
        return False

    # No character yet: creation opens by itself, its name field focused, once the summary is
    # in (it answers the request at once); the picture leaves the world list's then.
    check("the creation screen shows", wait_picture_change(world_list_shot, CREATE_REGION) is not None)
    moved = wait_preview_moves()
    check("the preview's character moves on its own (it breathes)", moved >= 20, "%d pixels changed" % moved)
    xwindow.xdotool("windowfocus", "--sync", window)
    type_text(NAME)
    # More clicks than points: a click lost in a long frame (the preview's first frames load
    # its model and animations) would otherwise leave points unspent and Create greyed. The
    # first attribute stops at its cap of 25, the second once the pool is empty.
    for i, clicks in ((0, 30), (1, 9)):
        x_, y_ = plus_button(i)
        for _ in range(clicks):
            click(x_, y_)
    made = None
    for attempt in range(3):  # Create again only when the first click went unseen
        click(*CREATE_BUTTON)
        made = wait_event("game", game_message(2), after=asked[0], timeout=8 if attempt < 2 else 20)
        if made:
            break
    body = payload(made[1]) if made else b""
    # The name as a zero-terminated text, four attributes, sex, class and a 32-bit one.
    name, _, rest = body.partition(b"\0")
    fields = struct.unpack("<4BBBi", rest) if len(rest) == 10 else None
    check_equal("world 2 carries the name, base + 25 and base + 5, class 0 and one",
                fields and (name, fields[0:4], fields[5], fields[6]),
                (NAME.encode(), (BASE[0] + 25, BASE[1] + 5, BASE[2], BASE[3]), 0, 1))
    created = wait_event("created", after=asked[0], timeout=20)
    check_equal("the server created the character", created and created[1], NAME)
    if not created:
        return False

    # The selection asks for its list again and shows the new character, first and chosen:
    # Return enters the world (before the list is in, Return does nothing).
    wait_event("game", game_message(1), after=created[0], timeout=20)
    selection_shot = capture(x.display)
    entered = press_until(window, "Return", "game", game_message(5), after=created[0])
    character_id = struct.unpack("<i", payload(entered[1]))[0] if entered else None
    stored = stored_character_id()
    check("world 5 carries the created character's id", character_id is not None and character_id == stored,
          "sent %r, stored %r" % (character_id, stored))
    if not entered:
        return False
    zone = wait_event("game", game_message(6), after=entered[0], timeout=60)
    check_equal("world 6 answers for wire zone 1 (zone 3)", zone and payload(zone[1]), struct.pack("<i", 1))
    if not zone:
        return False
    ready = wait_event("zone-ready", after=zone[0], timeout=60)
    check("the server saw the zone ready", ready is not None)

    # The spawn follows the zone's readiness at once; the meadow replaces the night terrace.
    spawned = wait_picture_change(selection_shot)
    check("after the spawn the screen shows more than one flat colour", colours(spawned) > 64, colours(spawned))
    # Above the meadow a clouded sky (no longer the flat fog colour) whose clouds drift.
    if spawned is not None:
        top = (0, 0, spawned.size[0], spawned.size[1] // 10)
        check("the top tenth of the screen holds many colours", colours(spawned.crop(top)) > 64,
              colours(spawned.crop(top)))
        drifted, deadline = 0, time.time() + 6.0
        while drifted < 20 and time.time() < deadline:
            time.sleep(0.5)  # polling the screen, with a deadline
            drifted = changed_pixels(spawned, capture(x.display), top)
        check("the clouds drift", drifted >= 20, drifted)

    start = len(server_lines())
    xwindow.xdotool("windowfocus", "--sync", window)
    # Forward from the spawn runs in through the building's door; a second keeps the player
    # well short of the back wall at the character's running speed.
    xwindow.xdotool("keydown", "w")
    time.sleep(1.0)
    xwindow.xdotool("keyup", "w")
    wait_event("report", lambda d: d.split()[2:3] == ["0"], after=start, timeout=10)  # standing again
    walk = reports(start)
    steps = forward_steps(walk)
    check("movement reports run forward", len(steps) >= 1, walk)
    check("each forward step advances along the heading and barely across it",
          steps and all(along > 0 and abs(across) < 0.02 + 0.05 * along for along, across in steps), steps)
    check("the walk covered ground", sum(along for along, _ in steps) > 2.0, steps)
    walked = capture(x.display)
    check("after the walk the screen shows more than one flat colour", colours(walked) > 64, colours(walked))
    check("the walk changed the picture", spawned is not None and walked is not None and
          spawned.tobytes() != walked.tobytes())

    bolt_is_seen(window)

    start = len(server_lines())
    key(window, "Return")
    time.sleep(0.5)
    type_text(LINE, delay=150)
    time.sleep(0.3)
    key(window, "Return")
    said = wait_event("command", lambda d: d.startswith("9 "), after=start, timeout=20)
    check_equal("the server got the chat line (world 9)", said and said[1],
                '9 {"channel": 3, "text": "%s"}' % LINE)

    word = locale_text("0x3B647C3D")
    time.sleep(0.5)
    key(window, "Return")
    time.sleep(0.5)
    type_text("/%s 8" % word, delay=150)
    time.sleep(0.3)
    key(window, "Return")
    deadline = time.time() + 20
    while time.time() < deadline and profile_value("General", "CHAT_LINES") != "8":
        time.sleep(0.2)
    check_equal("the chat-lines command saved CHAT_LINES=8 in the character's profile",
                profile_value("General", "CHAT_LINES"), "8")
    for name, (low, high) in (("PITCH", CAMERA_PITCH), ("DISTANCE", CAMERA_DISTANCE)):
        value = profile_value("Camera", name)
        check("the profile's %s lies within the camera's range" % name,
              value is not None and low <= float(value) <= high, value)

    code = xwindow.close_and_wait(window, make, attempts=15)
    check_equal("closing the window ends make play with 0", code, 0)
    return True


def violet(image):
    """How many pixels carry the violet bolt's colour (85, 55, 155): blue well above green, red
    above green, as neither the meadow, its sky nor the characters are."""
    if image is None:
        return 0
    return sum(1 for r, g, b in image.getdata() if b - g > 60 and r - g > 15 and b > 100)


def bolt_is_seen(window):
    """Zoomed out behind the character (Page Down), the creature's cast (make play's casts=8)
    shows the bolt's violet within 3 s of the cast (48), none just before it was begun (45),
    and none 5 s after the cast."""
    start = len(server_lines())
    for _ in range(6):
        key(window, "Next")
    # The server logs a message just after sending it: the capture kept as "before" is the one
    # taken two looks at the log before the 45 showed there.
    shots, began = [], None
    deadline = time.time() + 20
    while time.time() < deadline and not began:
        shots = (shots + [capture(x.display)])[-3:]
        began = wait_event("sent", lambda d: d.startswith("45 2000 "), after=start, timeout=0.01)
    before = shots[0] if len(shots) == 3 else None
    check("the creature began a cast (45)", began is not None)
    cast = wait_event("sent", lambda d: d.startswith("48 2000 "), after=start, timeout=10)
    check("the creature cast at the player (48)", cast is not None)
    if not began or not cast:
        return
    cast_time = time.time()
    seen, deadline = 0, cast_time + 3
    while time.time() < deadline and seen < 20:
        shot = capture(x.display)
        seen = max(seen, violet(shot))
        if seen >= 20:
            keep(shot, "bolt")
    check("no violet before the cast began", before is not None and violet(before) < 5, violet(before))
    check("the bolt's violet shows within 3 s of the cast", seen >= 20, seen)
    after = capture(x.display)
    while violet(after) >= 5 and time.time() < cast_time + 5:
        time.sleep(0.2)  # polling the screen, with a deadline
        after = capture(x.display)
    check("the violet is gone 5 s later", violet(after) < 5, violet(after))


def start_server():
    """The local server alone on the first run's ports and data folder, logging to a new
    file; None when it did not come up."""
    global server_log
    server_log = os.path.join(data, "server-returning.log")
    log = open(server_log, "w")
    server = subprocess.Popen(["/usr/bin/python3", "-m", "devserver", "--login-port", str(login_port),
                               "--world-port", str(world_port), "--data", data,
                               "--world-scenario", "players=1,creatures=1,gift=2"],
                              cwd=SOURCE, stdout=log, stderr=subprocess.STDOUT)
    deadline = time.time() + 20
    while time.time() < deadline and server.poll() is None:
        if any(line.startswith("world ") for line in server_lines()):
            return server
        time.sleep(0.1)  # polling the log, with a deadline
    return server if server.poll() is None else None


def click_reference(name="click_press"):
    """A sound as the client plays it (by default the press click): the content build's wave
    file converted by sox to the output's 22050 Hz mono, as 16-bit samples (None when sox or
    the file is missing)."""
    import numpy
    path = os.path.join(BUILD, "content", "sound", name + ".wav")
    out = subprocess.run(["sox", "-D", path, "-t", "raw", "-r", "22050", "-c", "1", "-e", "signed-integer",
                          "-b", "16", "-"], capture_output=True)
    if out.returncode != 0 or not out.stdout:
        return None
    return numpy.frombuffer(out.stdout, dtype="<i2").astype(numpy.float64)


def bursts(samples, rate=22050, threshold=64, gap=0.05):
    """[(first, end)] sample ranges where the capture is not silent, split by gaps of silence
    longer than `gap` seconds."""
    import numpy
    loud = numpy.flatnonzero(numpy.abs(samples) > threshold)
    out = []
    for i in loud:
        if out and i - out[-1][1] <= gap * rate:
            out[-1][1] = i + 1
        else:
            out.append([i, i + 1])
    return [tuple(b) for b in out]


def likeness(burst, reference):
    """The best normalised correlation of the reference against the burst over every lag
    (1: the same waveform at any gain)."""
    import numpy
    n = len(reference)
    padded = numpy.concatenate([numpy.zeros(n), burst, numpy.zeros(n)])
    best = 0.0
    ref = reference / (numpy.linalg.norm(reference) or 1)
    for lag in range(len(padded) - n + 1):
        window = padded[lag:lag + n]
        norm = numpy.linalg.norm(window)
        if norm:
            best = max(best, float(numpy.dot(window, ref) / norm))
    return best


def returning_player():
    """The same player comes back: build/game alone with sound on, output to SDL's disk
    driver, against a server the test starts on the same port and data folder. The account is
    remembered (only the password is typed), the character is listed, Return enters the
    meadow, and the sound capture holds the interface clicks. Prints the figures: login Return
    to the zone ready, and the frame rate in the meadow."""
    ini = configparser.ConfigParser(interpolation=None)
    ini.optionxform = str
    settings_path = os.path.join(user, "settings.ini")
    ini.read(settings_path)
    if not ini.has_section("Sound"):
        ini.add_section("Sound")
    ini.set("Sound", "MASTER_ENABLED", "1")
    ini.set("Sound", "EFFECT_ENABLED", "1")
    ini.set("Sound", "MUSIC_ENABLED", "1")
    if not ini.has_section("Network"):
        ini.add_section("Network")
    ini.set("Network", "PORT", str(login_port))  # build/game alone dials what its settings name
    with open(settings_path, "w") as f:
        ini.write(f, space_around_delimiters=False)

    server = start_server()
    check("the server comes up again on the same ports", server is not None)
    if server is None:
        return
    audio = os.path.join(folder, "audio.raw")
    game_log = os.path.join(folder, "game.log")
    env = {k: v for k, v in os.environ.items() if k not in ("XDG_DATA_HOME", "XDG_CONFIG_HOME")}
    env.update(DISPLAY=x.display, HOME=home, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=audio,
               OSTREVANE_FRAME_RATE="1")
    game = None
    try:
        with open(game_log, "w") as out:
            game = subprocess.Popen([os.path.join(BUILD, "game")], env=env, cwd=SOURCE, stdout=out,
                                    stderr=subprocess.STDOUT, start_new_session=True)
        returning_steps(game, game_log, audio + ".music")
    finally:
        if game is not None and game.poll() is None:
            os.killpg(game.pid, signal.SIGKILL)  # it did not close: the check above has said so
            game.wait(timeout=10)
        server.terminate()
        server.wait(timeout=10)

    import numpy
    samples = numpy.fromfile(audio, dtype="<i2").astype(numpy.float64) if os.path.exists(audio) else []
    reference = click_reference()
    check("sox converts the press click for the comparison", reference is not None)
    found = bursts(samples) if len(samples) else []
    like = [likeness(samples[a:b], reference) for a, b in found] if reference is not None else []
    print("sound written: %.1f s, bursts at (start s, length s) %s, likeness to the click %s" % (
        len(samples) / 22050.0, ["(%.2f, %.3f)" % (a / 22050.0, (b - a) / 22050.0) for a, b in found],
        ["%.3f" % v for v in like]))
    # The password's Return and the selection's Return each play the press click (no music,
    # no ambience: what else sounds comes from the meadow after the spawn).
    check("the sound capture holds the interface clicks: two bursts or more are the press click",
          sum(1 for v in like if v > 0.9) >= 2,
          "bursts %r, likeness %r" % ([(a / 22050.0, (b - a) / 22050.0) for a, b in found], like))
    # The server's gift: the bread's use sound once its definition arrived.
    crunch = click_reference("bread_crunch")
    check("sox converts the bread's crunch for the comparison", crunch is not None)
    crunches = [likeness(samples[a:b], crunch) for a, b in found] if crunch is not None else []
    check("the gift's crunch is in the capture", any(v > 0.9 for v in crunches),
          "likeness to the crunch %r" % (["%.3f" % v for v in crunches],))


def music_windows(path, start=0):
    """The music capture (22050 Hz stereo) from frame start on, per 10 ms: True where it
    sounds (a sample of 16 or more: the stopped synthesizer writes zeros)."""
    import numpy
    samples = numpy.fromfile(path, dtype="<i2").astype(numpy.int32) if os.path.exists(path) else []
    samples = samples[start * 2:]
    count = len(samples) // 441
    return numpy.abs(samples[: count * 441]).reshape(count, 441).max(axis=1) >= 16


def longest_silence(loud):
    """The longest run of silent windows with sound before and after it, in seconds."""
    best, run, heard = 0, 0, False
    for sounds in loud:
        if sounds:
            if heard:
                best = max(best, run)
            heard, run = True, 0
        else:
            run += 1
    return best * 0.01


def returning_steps(game, game_log, music):
    window = xwindow.wait_for_window("Ostrevane Client", timeout=60, proc=game)
    deadline, shot = time.time() + 60, None
    while time.time() < deadline:
        shot = capture(x.display)
        if colours(shot) > 64:
            break
        time.sleep(0.2)  # polling the screen, with a deadline
    keep(shot, "login")
    xwindow.xdotool("windowfocus", "--sync", window)
    type_text(PASSWORD)
    key(window, "Return")
    pressed = time.time()
    expected = expected_credentials()
    sent = wait_event("credentials", timeout=30)
    check_equal("the account is remembered: only the password typed, the credentials whole",
                sent and bytes.fromhex(sent[1]), expected)
    if not sent:
        return
    listed = wait_event("game", game_message(1), after=sent[0], timeout=30)
    picked = listed and press_until(window, "Return", "game", game_message(3), after=sent[0])
    check("login 3 names the world again", picked and payload(picked[1]).startswith(WORLD.encode() + b"\0"))
    asked = picked and wait_event("game", game_message(1), after=picked[0], timeout=30)
    check("the world server gets the character list request (world 1)", bool(asked))
    if not asked:
        return
    # The selection closes in on the character; Return enters only with a character listed:
    # world 5 with its id shows it was.
    check("the selection screen shows", wait_picture_change(shot) is not None)
    entered = press_until(window, "Return", "game", game_message(5), after=asked[0])
    character_id = struct.unpack("<i", payload(entered[1]))[0] if entered else None
    check_equal("the character is listed and Return enters with its id (world 5)", character_id,
                stored_character_id())
    zone = entered and wait_event("game", game_message(6), after=entered[0], timeout=60)
    check_equal("world 6 answers for wire zone 1 again", zone and payload(zone[1]), struct.pack("<i", 1))
    ready = zone and wait_event("zone-ready", after=zone[0], timeout=60)
    check("the server saw the zone ready", bool(ready))
    if not ready:
        return
    print("figure: login Return to the zone ready %.2f s (the test's Returns follow the server's "
          "log within its 0.1 s polls)" % (time.time() - pressed))
    # The music device writes its capture in real time, so its length now is where the zone
    # became ready in it.
    at_ready = os.path.getsize(music) // 4 if os.path.exists(music) else 0
    check("the login plays music", music_windows(music)[: at_ready // 441].any())
    answered = wait_event("sent", lambda detail: detail.startswith("146 "), after=ready[0], timeout=30)
    check("the gift's definition was asked for and answered", bool(answered))
    # Frame rate lines every two seconds: the second one after the spawn covers only the
    # meadow.
    with open(game_log, errors="replace") as f:
        seen = sum(1 for line in f if line.startswith("frame rate:"))
    deadline, rates = time.time() + 20, []
    while time.time() < deadline and len(rates) < 2:
        with open(game_log, errors="replace") as f:
            rates = [line.strip() for line in f if line.startswith("frame rate:")][seen:]
        time.sleep(0.2)  # polling the client's output, with a deadline
    check("the client reports its frame rate when asked", len(rates) >= 2, rates)
    if rates:
        print("figure: in the meadow at 640 x 480: " + rates[-1])
    # The terrace tune fades out over 2.5 s once the meadow's cell is known, a second of
    # silence follows, then the meadow tune: eight seconds of capture after the zone ready
    # hold all of it.
    deadline = time.time() + 30
    while time.time() < deadline and len(music_windows(music, at_ready)) < 800:
        time.sleep(0.2)  # polling the capture's length, with a deadline
    silence = longest_silence(music_windows(music, at_ready))
    print("figure: silence between the login's tune and the meadow's %.2f s" % silence)
    check("after the zone ready the music falls silent for 0.8 to 1.6 s between tunes", 0.8 <= silence <= 1.6,
          silence)
    keep(capture(x.display), "meadow")
    code = xwindow.close_and_wait(window, game, attempts=15)
    check_equal("closing the window ends the client with 0", code, 0)


def stored_character_id():
    """The id the server stored for the character (characters.json in its data folder)."""
    import json
    try:
        with open(os.path.join(data, "characters.json")) as f:
            characters = json.load(f).get(ACCOUNT, [])
    except (OSError, ValueError, AttributeError):
        return None
    return next((c.get("id") for c in characters if c.get("name") == NAME), None)


def profile_value(section, name):
    paths = glob.glob(os.path.join(user, "conf", "*", NAME + ".ini"))
    if len(paths) != 1:
        return None
    ini = configparser.ConfigParser(interpolation=None)
    ini.optionxform = str
    try:
        ini.read(paths[0])
        return ini.get(section, name)
    except (configparser.Error, OSError):
        return None


login_port = free_port()
world_port = free_port()
while world_port == login_port:
    world_port = free_port()
os.makedirs(data)
# The home has no settings yet: LOGIN_PORT and WORLD_PORT alone must bring the client to the
# servers on their ports.

x = make = None
try:
    x = xserver.Xvfb(640, 480)
    os.environ["DISPLAY"] = x.display  # xdotool and xwindow talk to the same server
    env = {k: v for k, v in os.environ.items()
           if k not in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
    env.update(DISPLAY=x.display, HOME=home, OSTREVANE_DATA=data, LOGIN_PORT=str(login_port),
               WORLD_PORT=str(world_port), SDL_AUDIODRIVER="dummy")
    make_log = open(os.path.join(folder, "make.log"), "w")
    # The Makefile runs the game as ./$(BUILD)/game from the source folder.
    command = ["make", "-s", "-C", SOURCE, "play", "BUILD=" + os.path.relpath(BUILD, SOURCE)]
    make = subprocess.Popen(command, env=env, cwd=SOURCE,
                            stdout=make_log, stderr=subprocess.STDOUT, start_new_session=True)
    try:
        finished = play()
    except (AssertionError, subprocess.SubprocessError, OSError) as error:
        check("the game ran to its end", False, error)
        finished = False
    if finished:
        check("both ports are free again", port_free(login_port) and port_free(world_port))
        ini = configparser.ConfigParser(interpolation=None)
        ini.optionxform = str
        ini.read(os.path.join(user, "settings.ini"))
        check_equal("settings.ini remembers the account", ini.get("General", "ACCOUNT", fallback=None), ACCOUNT)
        check_equal("the port make play named for the run is gone again",
                    ini.get("Network", "PORT", fallback=None), None)
        returning_player()
finally:
    if make is not None and make.poll() is None:
        try:
            os.killpg(make.pid, signal.SIGTERM)
            make.wait(timeout=10)
        except (subprocess.TimeoutExpired, ProcessLookupError):
            pass
    if make is not None:
        try:
            os.killpg(make.pid, signal.SIGKILL)  # whatever of the group is left
        except ProcessLookupError:
            pass
        make.wait(timeout=10)
    if x is not None:
        x.stop()
    if sys.modules["checks"].failed:
        with open(os.path.join(folder, "make.log"), errors="replace") as f:
            print("--- make play's output\n" + f.read()[-3000:])
        print("--- the server's log (commands and the last lines)\n" +
              "\n".join([l for l in server_lines() if " command " in l] + server_lines()[-20:]))
finish()
