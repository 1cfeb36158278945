#!/usr/bin/python3
"""A race day in a few minutes: the real program with its real neighbours on
loopback, faults drawn from a seed, and a ledger that accounts for every read.

Started by scripts/soak.sh; see the README's part "The soak".

The program runs in console mode on a data folder of its own (a small tmpfs
when one can be mounted, so that the disk can be filled), beside four boxsim
boxes (three TCP, one on a pseudo-terminal), racesim and the FTP test server.
Faults are drawn from the seed while the boxes stream; at the end the boxes
stop, the program is given time to record and forward what it read, an
export is uploaded, the reads sent while the program was down are imported
from the box files, and `quit` must end it within 3 s. The ledger is then
checked from the files alone.
"""
import argparse
import collections
import datetime
import glob
import heapq
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PYTHON = "/usr/bin/python3"
FTP_SERVER = os.path.join(REPO, "tests", "ftp", "ftp_server.py")

# A read reached the race software late when it arrived this long after the
# box read it (the box's own clock, less the jumps the soak gave that clock):
# a link that works forwards a read within a few hundred milliseconds.
LATE_SECONDS = 5.0
# Reads sent this close before the program's death, or while it was dead, may
# have been in no process' hands: they are excused from the incoming file and
# must come back through the import instead.
DOWN_MARGIN_SECONDS = 1.0
# The boxes read this many distinct chips in turn, so that the repeat filter
# (a few hundred milliseconds at most) never meets the same chip twice.
CHIPS = 20000
DETECTOR_BASE = 30  # box N reports as detector 30 + N
QUIT_LIMIT_SECONDS = 3.0

BOX_LINE = re.compile(r"^([^;]*);([^;]*);([^;]*);(\d{4}-\d{2}-\d{2});(\d{2}:\d{2}:\d{2})\.(\d{3});"
                      r"1;0;0$")
KEP_LINE = re.compile(r"^(\d+)\t([^\t]*)\t([^\t]*)\t1\t(\d{2}:\d{2}:\d{2}\.\d{2})\t1$")
RACE_COMMAND = re.compile(r"AddKepClock\(1\t([^\t]*)\t([^\t]*)\t1\t(\d{2}:\d{2}:\d{2}\.\d{2})\)")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Child:
    """A process with its standard input kept open and its output read
    line by line, each line with the time it came."""

    def __init__(self, name, argv, log_path, env=None):
        self.name = name
        self.argv = argv
        self.lines = []
        self.cond = threading.Condition()
        self.log = open(log_path, "a", buffering=1, encoding="utf-8", errors="replace")
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, env=env, start_new_session=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            now = time.time()
            self.log.write("%s %s\n" % (datetime.datetime.utcfromtimestamp(now).strftime(
                "%H:%M:%S.%f")[:-3], line))
            with self.cond:
                self.lines.append((now, line))
                self.cond.notify_all()
        with self.cond:
            self.cond.notify_all()

    def mark(self):
        with self.cond:
            return len(self.lines)

    def wait_for(self, predicate, timeout, since=0):
        """The first line from index `since` on that satisfies `predicate`,
        or None after `timeout` seconds."""
        end = time.time() + timeout
        with self.cond:
            while True:
                for _, line in self.lines[since:]:
                    if predicate(line):
                        return line
                since = len(self.lines)
                left = end - time.time()
                if left <= 0 or (self.proc.poll() is not None and not self.reader.is_alive()):
                    return None
                self.cond.wait(min(left, 0.2))

    def write(self, text):
        try:
            self.proc.stdin.write(text.encode())
            self.proc.stdin.flush()
            return True
        except (BrokenPipeError, OSError, ValueError):
            return False

    def alive(self):
        return self.proc.poll() is None

    def send(self, number):
        if self.alive():
            try:
                self.proc.send_signal(number)
            except ProcessLookupError:
                pass

    def stop(self, number=signal.SIGTERM, timeout=5.0):
        self.send(number)
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.close()

    def close(self):
        self.reader.join(2)
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        self.log.close()


class Box:
    def __init__(self, number, serial):
        self.number = number
        self.serial = serial
        self.detector = str(DETECTOR_BASE + number)
        self.port = 0 if serial else free_port()
        self.device = ""
        self.child = None
        self.rate = 0.0
        self.offset_ms = 0          # the clock jumps given since its last start
        # (line of its box file, clock offset from that line on): when each
        # read was sent, whatever the jumps of its clock.
        self.offsets = [(0, 0)]
        self.drops = []             # when each drop cut a line


class Soak:
    def __init__(self, args, root, bin_dir):
        self.args = args
        self.root = root
        self.bin = bin_dir
        self.rng = random.Random(args.seed)
        self.ledger = []
        self.notes = []
        self.faults = 0
        self.failures = []
        self.actions = []
        self.sequence = 0
        self.busy = set()
        self.t0 = time.time()
        self.boxes = [Box(1, False), Box(2, False), Box(3, False), Box(4, True)]
        self.race_port = free_port()
        self.ftp_port = free_port()
        self.program = None
        self.race = None
        self.ftp = None
        self.page_port = 0
        self.down = []              # [start, end] of each time the program was dead
        self.link_changes = [(0.0, False)]  # (time, whether the link is connected from then on)
        self.race_stalls = []       # when each stall of the race software began
        self.race_kills = []
        self.unsent_said = 0        # what the program's log says it could not send
        self.merged = {}            # box -> what the merge of its import added to the count
        self.full = []              # [start, end] of each time the data disk was full
        self.arrivals = {}          # race command key -> first time it reached racesim
        self.race_offset = 0
        self.race_partial = b""
        self.tmpfs = False
        self.slow_page_answers = [0, 0]
        for name in ("boxes", "data", "run", "home", "docs", "export", "ftp", "import"):
            os.makedirs(os.path.join(root, name), exist_ok=True)
        self.boxsim_help = self._help("boxsim")
        self.racesim_help = self._help("racesim")
        self.box_controls = "--first" in self.boxsim_help
        self.race_record = "--record" in self.racesim_help

    def _help(self, tool):
        try:
            return subprocess.run([os.path.join(self.bin, tool), "--help"], capture_output=True,
                                  text=True, timeout=10).stdout
        except (OSError, subprocess.TimeoutExpired):
            return ""

    # ----------------------------------------------------------------- ledger

    def now(self):
        return time.time() - self.t0

    def note(self, text):
        self.ledger.append((self.now(), text))
        print("soak: +%.1fs %s" % (self.now(), text), flush=True)

    def fault(self, text):
        self.faults += 1
        self.note("fault: " + text)

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    # -------------------------------------------------------------- neighbours

    def start_box(self, box):
        argv = [os.path.join(self.bin, "boxsim"), "--box-file", self.path("boxes", "%d.log" % box.number),
                "--box-id", str(box.number), "--chips", str(CHIPS), "--rate", "%g" % box.rate]
        if box.serial:
            argv.append("--serial")
        else:
            argv += ["--port", str(box.port)]
        if self.box_controls:
            # A box started again goes on with its stream: new chips, as
            # after a real reboot, rather than the first ones again.
            argv += ["--first", str(self.box_file_lines(box) + len(box.drops) + 1)]
        box.child = Child("box%d" % box.number, argv, self.path("box%d.out" % box.number))
        answer = box.child.wait_for(lambda l: l.startswith(("listening on", "serial device")), 10)
        if answer is None:
            raise RuntimeError("boxsim %d did not start: %s" % (box.number, box.child.lines))
        if box.serial:
            box.device = answer.split(" ", 2)[2]
        box.offset_ms = 0
        box.offsets.append((self.box_file_lines(box), 0))

    def box_file_lines(self, box):
        try:
            with open(self.path("boxes", "%d.log" % box.number), "rb") as f:
                return f.read().count(b"\n")
        except OSError:
            return 0

    def stop_box(self, box):
        # SIGTERM: the box writes out its file of what it sent, as a box that
        # is switched off keeps what it stored.
        box.child.stop(signal.SIGTERM)

    def box_command(self, box, command):
        mark = box.child.mark()
        if not box.child.write(command + "\n"):
            return False
        return box.child.wait_for(lambda l: l == "ok " + command, 5, mark) is not None

    def start_race(self):
        argv = [os.path.join(self.bin, "racesim"), "--port", str(self.race_port), "--count", "3000"]
        if self.race_record:
            argv += ["--record", self.path("race.log")]
        self.race = Child("race", argv, self.path("race.out"))
        if self.race.wait_for(lambda l: l.startswith("listening on"), 10) is None:
            raise RuntimeError("racesim did not start: %s" % self.race.lines)

    def start_ftp(self):
        argv = [PYTHON, FTP_SERVER, "--root", self.path("ftp"), "--port", str(self.ftp_port)]
        self.ftp = Child("ftp", argv, self.path("ftp.out"))
        if self.ftp.wait_for(lambda l: l.startswith("PORT "), 20) is None:
            raise RuntimeError("the FTP server did not start: %s" % self.ftp.lines)

    def program_env(self):
        env = dict(os.environ)
        env.update({"XDG_RUNTIME_DIR": self.path("run"), "HOME": self.path("home"),
                    "XDG_DOCUMENTS_DIR": self.path("docs"), "XDG_CONFIG_HOME": self.path("home"),
                    "XDG_DATA_HOME": self.path("home"), "LC_ALL": "C.UTF-8"})
        for proxy in ("ftp_proxy", "all_proxy", "FTP_PROXY", "ALL_PROXY"):
            env.pop(proxy, None)
        return env

    def write_configuration(self):
        rows = ["[IpicoBoxes]"]
        for i, box in enumerate(self.boxes):
            rows += ["BoxHost%d=%s" % (i, box.device if box.serial else "127.0.0.1"),
                     "BoxPort%d=%d" % (i, 1 if box.serial else box.port),
                     "BoxIdDetector%d=%s" % (i, box.detector)]
        # A box that reboots is back within seconds: a budget of a minute keeps
        # the program trying, as an operator would set it on a race day.
        rows += ["[Settings]", "GBoxReconnectSeconds=60", "GMacshaBeepDetections=0",
                 "BLogDetections=0",
                 "[DirectConnection]", "Host=127.0.0.1", "Port=%d" % self.race_port,
                 "ReconnectSeconds=1",
                 "[ExportDetectionLines]", "Delta=00:00:01", "ExportPath=" + self.path("export"),
                 "GenericFilename=soak", "BFtpExport=1", "BZip=1", "FtpServersList=soak",
                 "[ExportDetectionLines.BackgroundExport]", "BExport=1", "ExportPeriodMinutes=1"]
        with open(self.path("data", "Tarvex.ini"), "w", newline="") as f:
            f.write("\r\n".join(rows) + "\r\n")
        with open(self.path("data", "FtpServers.dat"), "w", newline="") as f:
            f.write("soak\t127.0.0.1:%d\tu\tsecret\t\r\n" % self.ftp_port)

    def start_program(self):
        argv = [os.path.join(self.bin, "tarvex"), "--console", "--data-dir", self.path("data"),
                "--connect", "--link", "--status-port", "0", "--force"]
        self.program = Child("tarvex", argv, self.path("console.log"), self.program_env())
        self.seen = 0
        self.box_state = {}
        self.link_state = None
        self.operator_tries = {}
        page = self.program.wait_for(lambda l: l.startswith("[Page] http://127.0.0.1:"), 20)
        if page is None:
            raise RuntimeError("the program served no status page")
        self.page_port = int(page.rstrip("/").rsplit(":", 1)[1])

    def program_command(self, command):
        return self.program is not None and self.program.write(command + "\n")

    def watch_states(self):
        """Follows the boxes' and the link's states in the console's lines."""
        if self.program is None:
            return
        with self.program.cond:
            fresh = self.program.lines[self.seen:]
            self.seen += len(fresh)
        for at, line in fresh:
            m = re.match(r"\[Box (\d)\] .* (Box connected|Reconnecting\.\.\.|Box not connected)$",
                         line)
            if m:
                self.box_state[int(m.group(1))] = (m.group(2), at)
            elif line.startswith("[Link] "):
                self.link_state = (line[7:], at)
                self.link_changes.append((at, line[7:] == "connected"))
            else:
                m = re.search(r"Pelorus-Pro: (\d+) detections were not sent", line)
                if m:
                    self.unsent_said += int(m.group(1))

    def check_program(self):
        """A program that ends by itself is a fault found: said, and started
        again so that the run goes on."""
        if "program" in self.busy or self.program is None or self.program.alive():
            return
        rc = self.program.proc.returncode
        self.failures.append("the program ended by itself with status %s at +%.1fs"
                             % (rc, self.now()))
        self.note("the program ended by itself (status %s); started again" % rc)
        self.program.close()
        self.down.append([time.time(), None])
        self.start_program()
        self.down[-1][1] = time.time()

    def operator(self):
        """What the operator does on seeing a box or the link given up:
        connects it again (the link never reconnects by itself)."""
        if "program" in self.busy or self.program is None:
            return
        self.watch_states()
        now = time.time()

        def due(what):
            if now - self.operator_tries.get(what, 0) < 3.0:
                return False
            self.operator_tries[what] = now
            return True

        if (self.link_state and self.link_state[0] == "not connected" and "race" not in self.busy
                and now - self.link_state[1] > 1.0 and due("link")):
            self.note("the operator switches the link on again")
            self.program_command("link on")
        for box in self.boxes:
            state = self.box_state.get(box.number)
            if (state and state[0] == "Box not connected" and "box%d" % box.number not in self.busy
                    and now - state[1] > 1.0 and due(box.number)):
                self.note("the operator connects box %d again" % box.number)
                self.program_command("box %d connect" % box.number)

    # ------------------------------------------------------------- the clock

    def at(self, delay, action):
        self.sequence += 1
        heapq.heappush(self.actions, (time.time() + delay, self.sequence, action))

    def run_due(self, everything=False):
        while self.actions and (everything or self.actions[0][0] <= time.time()):
            _, _, action = heapq.heappop(self.actions)
            action()

    def watch_race(self):
        """Notes when each race command first reached racesim, from its record."""
        try:
            with open(self.path("race.log"), "rb") as f:
                f.seek(self.race_offset)
                data = f.read()
        except OSError:
            return
        if not data:
            return
        self.race_offset += len(data)
        data = self.race_partial + data
        lines = data.split(b"\n")
        self.race_partial = lines.pop()
        now = time.time()
        for raw in lines:
            m = RACE_COMMAND.search(raw.decode("utf-8", "replace"))
            if m:
                self.arrivals.setdefault((m.group(1), m.group(2), m.group(3)), now)

    # ---------------------------------------------------------------- faults

    def fault_box_reboot(self):
        box = self.rng.choice([b for b in self.boxes[:3] if "box%d" % b.number not in self.busy])
        resource = "box%d" % box.number
        self.busy.add(resource)
        if self.box_controls and self.rng.random() < 0.5:
            self.fault("box %d reboots: drops its link, then the next one during its handshake"
                       % box.number)
            if not self.box_command(box, "reboot"):
                self.failures.append("box %d did not take reboot" % box.number)
            self.at(3, lambda: self.busy.discard(resource))
            return
        off = self.rng.uniform(0.5, 3.0)
        self.fault("box %d reboots: switched off for %.1f s" % (box.number, off))
        self.stop_box(box)

        def back():
            self.start_box(box)
            self.note("box %d back" % box.number)
            self.busy.discard(resource)
        self.at(off, back)

    def fault_box_drop(self):
        box = self.rng.choice([b for b in self.boxes if "box%d" % b.number not in self.busy])
        self.fault("box %d drops its link mid-line" % box.number)
        box.drops.append(time.time())
        if not self.box_command(box, "drop"):
            self.failures.append("box %d did not take drop" % box.number)

    def fault_box_clock(self):
        box = self.rng.choice([b for b in self.boxes if "box%d" % b.number not in self.busy])
        # Within a few minutes either way: a jump that crossed midnight would
        # change the event day, which is no fault.
        jump = self.rng.choice([-1, 1]) * self.rng.randint(300, 90000)
        if abs(box.offset_ms + jump) > 300000:
            jump = -jump
        self.fault("box %d clock jumps by %+d ms" % (box.number, jump))
        if self.box_command(box, "clock %d" % jump):
            box.offset_ms += jump
            # The box writes its file as the link takes the lines: the lines
            # there now were read before the jump, give or take one in flight.
            box.offsets.append((self.box_file_lines(box), box.offset_ms))

    def fault_box_burst(self):
        box = self.rng.choice([b for b in self.boxes if "box%d" % b.number not in self.busy])
        count = self.rng.randint(100, 1500)
        self.fault("box %d sends a burst of %d reads" % (box.number, count))
        self.box_command(box, "burst %d" % count)

    def box_pace(self):
        box = self.rng.choice([b for b in self.boxes if "box%d" % b.number not in self.busy])
        box.rate = round(self.rng.uniform(2, 25), 1)
        self.note("box %d reads %g a second from now on" % (box.number, box.rate))
        self.box_command(box, "rate %g" % box.rate)

    def fault_race_stall(self):
        self.busy.add("race")
        self.fault("the race software stops reading for 10 s")
        self.race_stalls.append(time.time())
        if self.race_record:
            self.race.write("stall 10\n")
            self.at(10.5, lambda: self.busy.discard("race"))
            return
        self.race.send(signal.SIGSTOP)

        def resume():
            self.race.send(signal.SIGCONT)
            self.note("the race software reads again")
            self.busy.discard("race")
        self.at(10, resume)

    def fault_race_restart(self):
        self.busy.add("race")
        off = self.rng.uniform(0.5, 3.0)
        self.fault("the race software is killed, restarted %.1f s later" % off)
        self.race_kills.append(time.time())
        self.race.stop(signal.SIGKILL)

        def back():
            self.start_race()
            self.note("the race software is back")
            self.busy.discard("race")
        self.at(off, back)

    def fault_disk_full(self):
        self.busy.add("disk")
        hold = self.rng.uniform(2.0, 6.0)
        filler = self.path("data", "soak-filler")
        written = 0
        self.full.append([time.time(), None])
        fd = os.open(filler, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        try:
            for size in (1 << 20, 1 << 12, 1):
                block = b"\0" * size
                try:
                    while True:
                        written += os.write(fd, block)
                except OSError:
                    pass
        finally:
            os.close(fd)
        self.fault("the data folder's disk is full for %.1f s (%d bytes filled)" % (hold, written))

        def free():
            try:
                os.unlink(filler)
            except OSError:
                pass
            self.full[-1][1] = time.time()
            self.note("the data folder's disk has room again")
            self.busy.discard("disk")
        self.at(hold, free)

    def fault_ftp_restart(self):
        self.busy.update(("ftp", "export"))
        mark = self.ftp.mark()
        self.program_command("lines export")
        stor = self.ftp.wait_for(lambda l: l.startswith("CMD STOR"), 5, mark)
        off = self.rng.uniform(1.0, 3.0)
        self.fault("the FTP server is killed %s, restarted %.1f s later"
                   % ("mid-upload" if stor else "(no upload under way)", off))
        self.ftp.stop(signal.SIGKILL)

        def back():
            self.start_ftp()
            self.note("the FTP server is back")
            self.busy.difference_update(("ftp", "export"))
        self.at(off, back)

    def fault_slow_clients(self):
        self.busy.add("page")
        hold = self.rng.uniform(5.0, 10.0)
        port = self.page_port
        self.fault("%d slow status-page clients for %.1f s" % (6, hold))
        stop = open_slow_clients(port, hold)

        def probe():
            # A quick client meanwhile must still be answered at once.
            self.slow_page_answers[1] += 1
            try:
                with socket.create_connection(("127.0.0.1", port), 3) as s:
                    s.settimeout(3)
                    s.sendall(b"GET /status.json HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
                    if s.recv(12).startswith(b"HTTP/1.1 200"):
                        self.slow_page_answers[0] += 1
                        return
            except OSError:
                pass
            self.note("the status page did not answer a quick client beside the slow ones")

        def end():
            stop.set()
            self.note("the slow status-page clients leave")
            self.busy.discard("page")
        self.at(hold / 2, lambda: threading.Thread(target=probe, daemon=True).start())
        self.at(hold, end)

    def fault_program_kill(self):
        self.busy.update(("program", "page", "export", "ftp"))
        off = self.rng.uniform(1.0, 3.0)
        self.fault("kill -9 of the program, restarted %.1f s later" % off)
        self.watch_states()
        self.down.append([time.time(), None])
        self.link_changes.append((time.time(), False))
        self.program.stop(signal.SIGKILL)

        def back():
            self.start_program()
            self.down[-1][1] = time.time()
            self.note("the program is back")
            self.busy.difference_update(("program", "page", "export", "ftp"))
        self.at(off, back)

    def operator_export(self):
        self.note("the operator exports")
        self.program_command("lines export")

    def catalog(self):
        """The faults that may start now, each with its weight."""
        free = lambda *names: not any(n in self.busy for n in names)
        tcp_free = [b for b in self.boxes[:3] if "box%d" % b.number not in self.busy]
        any_free = [b for b in self.boxes if "box%d" % b.number not in self.busy]
        up = free("program")
        items = [
            (3, tcp_free, self.fault_box_reboot),
            (2, free("race"), self.fault_race_stall),
            (2, free("race"), self.fault_race_restart),
            (2, self.tmpfs and free("disk"), self.fault_disk_full),
            (2, up and free("ftp", "export"), self.fault_ftp_restart),
            (2, up and free("page"), self.fault_slow_clients),
            # Not under slow page clients: the page comes back on another port.
            (2, up and free("program", "page"), self.fault_program_kill),
            (1, up and free("export"), self.operator_export),
        ]
        if self.box_controls:
            items += [(2, any_free, self.fault_box_drop), (2, any_free, self.fault_box_clock),
                      (1, any_free, self.fault_box_burst), (1, any_free, self.box_pace)]
        return [(w, f) for w, ok, f in items if ok]

    # ------------------------------------------------------------------ run

    def mount_tmpfs(self):
        data = self.path("data")
        result = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=96m,mode=0755", "tmpfs", data],
                                capture_output=True, text=True)
        self.tmpfs = result.returncode == 0
        if not self.tmpfs:
            self.notes.append("the data folder is no tmpfs (mount: %s): no disk-full fault"
                              % (result.stderr.strip() or "failed"))

    def unmount_tmpfs(self):
        if not self.tmpfs:
            return
        data = self.path("data")
        copy = self.path("data.copy")
        shutil.copytree(data, copy, symlinks=True)
        subprocess.run(["umount", data], check=False)
        shutil.rmtree(data, ignore_errors=True)
        os.rename(copy, data)
        self.tmpfs = False

    def watch_race_always(self):
        # On a thread of its own, so that a fault that takes a while to set
        # up never makes a read look late.
        while not self.watching.wait(0.05):
            self.watch_race()
        self.watch_race()

    def start(self):
        self.watching = threading.Event()
        threading.Thread(target=self.watch_race_always, daemon=True).start()
        self.mount_tmpfs()
        rates = [self.rng.uniform(4, 15) for _ in self.boxes]
        for box, rate in zip(self.boxes, rates):
            box.rate = round(rate, 1)
            self.start_box(box)
        self.start_race()
        self.start_ftp()
        self.write_configuration()
        self.start_program()
        self.note("started: boxes at %s reads/s, box 4 on %s" % (
            ", ".join("%g" % b.rate for b in self.boxes), self.boxes[3].device))

    def run(self):
        end = self.t0 + self.args.seconds
        next_fault = time.time() + self.rng.uniform(2, 4)
        while time.time() < end:
            self.run_due()
            self.check_program()
            self.operator()
            if time.time() >= next_fault:
                choices = self.catalog()
                if choices and len(self.busy) < 6:
                    total = sum(w for w, _ in choices)
                    pick = self.rng.uniform(0, total)
                    for weight, action in choices:
                        pick -= weight
                        if pick <= 0:
                            action()
                            break
                next_fault = time.time() + self.rng.uniform(1.0, 6.0)
            time.sleep(0.05)

    def settle(self):
        """Ends every fault, waits for the program to reach every box and the
        race software again, then stops the boxes and lets it catch up."""
        self.note("the faults end")
        self.run_due(everything=True)
        deadline = time.time() + 20
        connected = lambda: self.all_connected()
        while time.time() < deadline and not connected():
            self.check_program()
            self.operator()
            time.sleep(0.2)
        if not connected():
            self.failures.append("not every box and the link were connected again within 20 s")
        for box in self.boxes:
            self.stop_box(box)
        self.note("the boxes stop")
        # A race software that stopped reading reads again by itself only
        # once its time is up: what waits for it must reach it before the end.
        stall_end = max(self.race_stalls, default=0) + 10.5
        while time.time() < stall_end:
            time.sleep(0.1)
        self.wait_for_quiet()

    def all_connected(self):
        self.watch_states()
        return (self.link_state is not None and self.link_state[0] == "connected" and
                all(self.box_state.get(b.number, ("",))[0] == "Box connected" for b in self.boxes))

    def metric(self, name):
        try:
            with socket.create_connection(("127.0.0.1", self.page_port), 3) as s:
                s.settimeout(3)
                s.sendall(b"GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
                body = b""
                while True:
                    chunk = s.recv(65536)
                    if not chunk:
                        break
                    body += chunk
        except OSError:
            return None
        m = re.search(r"^%s (\S+)$" % re.escape(name), body.decode("utf-8", "replace"), re.M)
        return float(m.group(1)) if m else None

    def wait_for_quiet(self):
        """Until the incoming files and the race software's record stop
        growing and the link has nothing waiting."""
        deadline = time.time() + 60
        last = None
        stable_since = time.time()
        while time.time() < deadline:
            sizes = (tuple(os.path.getsize(p) for p in self.incoming_files()), self.race_offset,
                     self.metric("tarvex_link_commands_waiting"))
            if sizes != last:
                last = sizes
                stable_since = time.time()
            elif time.time() - stable_since > 2.0 and sizes[2] == 0:
                return
            time.sleep(0.25)
        self.failures.append("the program did not catch up within 60 s after the boxes stopped")

    def incoming_files(self):
        return sorted(glob.glob(self.path("data", "logfiles", "Tarvex-*.dat")))

    def wait_done(self, timeout):
        """Types a line that waits behind whatever runs, and waits for its
        answer."""
        mark = self.program.mark()
        self.program_command("get StatusPage Port")
        return self.program.wait_for(lambda l: l.startswith("[Get] StatusPage Port"), timeout,
                                     mark) is not None

    def final_export(self):
        if not self.wait_done(60):
            self.failures.append("an export still ran 60 s after the boxes stopped")
        mark = self.program.mark()
        self.program_command("lines export")
        message = self.program.wait_for(lambda l: l.startswith("[Message] "), 60, mark)
        if message is None:
            self.failures.append("the last export gave no final message")
            return []
        files = []
        m = re.search(r"créés :<LF>(.*?)<LF><LF>", message)
        if m:
            files = [f.strip() for f in m.group(1).split("<LF>") if f.strip()]
        self.note("the last export lists %d file(s)" % len(files))
        for path in files:
            name = os.path.basename(path)
            done = self.program.wait_for(
                lambda l, n=name: ("++ Transfert FTP terminé [%s]" % n) in l
                or ("++ Erreur transfert FTP [%s]" % n) in l, 60, mark)
            if done is None or "Erreur" in done:
                self.failures.append("the upload of %s did not end well: %s" % (name, done))
        return files

    def run_import(self, box, spans, run):
        """Imports the box file over the reads sent while the program was
        down; returns the saved file's path."""
        first, last = spans
        output = self.path("import", "box%d-%d" % (box.number, run))
        date = first.strftime("%Y-%m-%d")
        begin = first.strftime("%H:%M:%S")
        end = (last + datetime.timedelta(seconds=1)).strftime("%H:%M:%S")
        if last.date() != first.date():
            end = "23:59:59"
        mark = self.program.mark()
        self.program_command('import "%s" %s %s %s' % (self.path("boxes", "%d.log" % box.number),
                                                       date, begin, end))
        search = 'import "%s" %s %s %s' % (self.path("boxes", "%d.log" % box.number), date, begin,
                                          end)
        self.program_command(search)
        count = self.program.wait_for(lambda l: re.match(r"\[Import\] \d+ consistent", l), 60, mark)
        self.program_command('import save %s "%s"' % (box.detector, output))
        self.wait_done(60)
        self.note("box %d: import of %s %s to %s: %s" % (box.number, date, begin, end,
                                                         count[9:] if count else "no count"))
        # The same search merged into the run: how many it adds to the count
        # shows whether the import leaves out what the run holds already.
        before = self.recorded_count()
        mark = self.program.mark()
        self.program_command(search)
        self.program.wait_for(lambda l: re.match(r"\[Import\] \d+ consistent", l), 60, mark)
        self.program_command("import merge %s" % box.detector)
        self.wait_done(60)
        after = self.recorded_count()
        if before is not None and after is not None:
            self.merged[box.number] = self.merged.get(box.number, 0) + after - before
            self.note("box %d: the merge of that search takes the count from %d to %d"
                      % (box.number, before, after))
        return output + ".kep"

    def recorded_count(self):
        mark = self.program.mark()
        self.program_command("status")
        line = self.program.wait_for(lambda l: l.startswith("[Count] "), 10, mark)
        if line is None:
            return None
        m = re.match(r"\[Count\] (\d+) detections? recorded", line)
        return int(m.group(1)) if m else 0

    def quit(self):
        # Slow status-page clients must not hold the stop either.
        slow = open_slow_clients(self.page_port, 10.0)
        time.sleep(1.5)
        self.note("quit, beside 6 slow status-page clients")
        start = time.time()
        self.program_command("quit")
        try:
            self.program.proc.wait(10)
        except subprocess.TimeoutExpired:
            pass
        took = time.time() - start
        slow.set()
        if self.program.alive():
            self.program.stop(signal.SIGKILL)
            self.failures.append("the program still ran 10 s after quit (killed)")
        else:
            self.program.close()
        rc = self.program.proc.returncode
        return took, rc

    def stop_neighbours(self):
        if hasattr(self, "watching"):
            self.watching.set()
        for child in (self.race, self.ftp):
            if child is not None and child.alive():
                child.send(signal.SIGCONT)
                child.stop(signal.SIGTERM)
        for box in self.boxes:
            if box.child is not None and box.child.alive():
                box.child.stop(signal.SIGTERM)
        if self.program is not None and self.program.alive():
            self.program.stop(signal.SIGKILL)


def open_slow_clients(port, hold):
    """Six clients of the status page that hold it as long as they may: two
    send a request a byte a second, two leave one half-sent, two read the
    answer a byte a second. They leave when the returned event is set."""
    stop = threading.Event()

    def trickle_request():
        try:
            with socket.create_connection(("127.0.0.1", port), 2) as s:
                for byte in b"GET /status.json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n":
                    if stop.wait(1.0):
                        return
                    s.sendall(bytes([byte]))
        except OSError:
            pass

    def half_request():
        try:
            with socket.create_connection(("127.0.0.1", port), 2) as s:
                s.sendall(b"GET /metrics HTTP/1.1\r\nHo")
                stop.wait(hold)
        except OSError:
            pass

    def slow_reader():
        try:
            with socket.create_connection(("127.0.0.1", port), 2) as s:
                s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1024)
                s.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
                s.settimeout(2)
                while not stop.wait(1.0):
                    if not s.recv(1):
                        return
        except OSError:
            pass

    for target in (trickle_request, trickle_request, half_request, half_request, slow_reader,
                   slow_reader):
        threading.Thread(target=target, daemon=True).start()
    return stop


# ------------------------------------------------------------------ the ledger

def read_lines(path):
    """Whole lines (ending in LF, CR dropped) and the cut last one, if any."""
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(b"\n")
    cut = parts.pop()
    return [p.rstrip(b"\r").decode("utf-8", "replace") for p in parts], cut.decode("utf-8", "replace")


def key_of_box_line(detector, m):
    return (detector, m.group(3), "%s.%s" % (m.group(5), m.group(6)[:2]))


class Ledger:
    def __init__(self, soak):
        self.s = soak
        self.figures = []
        self.lines = []
        self.lost = 0
        self.doubled = 0
        self.late = 0
        self.fail = []

    def figure(self, text):
        self.figures.append(text)

    def list_lines(self, title, items, limit=40):
        if not items:
            return
        self.lines.append("%s (%d):" % (title, len(items)))
        for item in items[:limit]:
            self.lines.append("    " + item)
        if len(items) > limit:
            self.lines.append("    ... and %d more" % (len(items) - limit))

    def sending_time(self, box, index, m):
        """When box `box` sent the read of match `m`, line `index` of its
        file: its clock, less the jumps it had been given by then."""
        stamp = datetime.datetime.strptime("%s %s.%s" % (m.group(4), m.group(5), m.group(6)),
                                           "%Y-%m-%d %H:%M:%S.%f").timestamp()
        offset = 0
        for first, value in box.offsets:
            if first <= index:
                offset = value
        return stamp - offset / 1000.0

    def excuse(self, when):
        """Why a read sent at `when` may be missing from the incoming files,
        or None: it was sent while the program was dead, or it came while
        the disk was full and the program was killed before the disk had
        room again (the program keeps such reads in memory until it can
        write them; nothing can keep them through a kill -9)."""
        for start, end in self.s.down:
            end = end if end is not None else float("inf")
            # A read sent once the program was started again can only have
            # gone to it: the span ends there.
            if start - DOWN_MARGIN_SECONDS <= when <= end + 0.5:
                return "sent while the program was dead"
        for full_start, full_end in self.s.full:
            full_end = full_end if full_end is not None else float("inf")
            for kill, _ in self.s.down:
                # Once the disk has room the program writes what it held at
                # its next write, within a second.
                if full_start <= kill <= full_end + 1.0 and full_start - 0.5 <= when <= kill:
                    return "held back by the full disk when the program was killed"
        return None

    def tally(self):
        """Reads the incoming files and the box files, and sorts every read
        the boxes sent."""
        s = self.s
        self.recorded = recorded = collections.Counter()
        self.bad_incoming = bad_incoming = []
        for path in s.incoming_files():
            whole, cut = read_lines(path)
            if cut:
                bad_incoming.append("%s: cut last line %r" % (os.path.basename(path), cut))
            for line in whole:
                m = KEP_LINE.match(line)
                if not m:
                    bad_incoming.append("%s: %r" % (os.path.basename(path), line))
                    continue
                recorded[(m.group(2), m.group(3), m.group(4))] += 1

        self.sent = sent = {}
        self.sent_time = sent_time = {}
        self.bad_box = bad_box = []
        self.excused = excused = collections.defaultdict(list)
        self.lost_lines = lost = []
        self.doubled_lines = doubled = []
        for box in s.boxes:
            path = s.path("boxes", "%d.log" % box.number)
            whole, cut = read_lines(path) if os.path.exists(path) else ([], "")
            if cut:
                bad_box.append("box %d: cut last line %r" % (box.number, cut))
            for index, line in enumerate(whole):
                m = BOX_LINE.match(line)
                if not m:
                    bad_box.append("box %d: %r" % (box.number, line))
                    continue
                key = key_of_box_line(box.detector, m)
                if key in sent:
                    bad_box.append("box %d sent the same read twice: %r" % (box.number, line))
                    continue
                sent[key] = (box, line)
                when = self.sending_time(box, index, m)
                sent_time[key] = when
                count = recorded.get(key, 0)
                if count == 1:
                    continue
                if count > 1:
                    doubled.append("box %d: %s (recorded %d times)" % (box.number, line, count))
                elif self.excuse(when):
                    excused[box.number].append((when, m, line + " (%s)" % self.excuse(when)))
                else:
                    lost.append("box %d: %s (sent %s)" % (box.number, line, clock(when)))

    def link_excuse(self, when):
        """Why a read recorded at about `when` may never have reached the
        race software, or None. The link sends nothing while it is down (the
        operator switches it on again), and what is queued when the race
        software or the program is killed dies with it."""
        s = self.s
        connected = False
        for at, up in s.link_changes:
            if at > when + 0.5:
                break
            if at >= when - 0.2 and not up:
                return "recorded while the link was down"
            connected = up
        if not connected:
            return "recorded while the link was down"

        def queued_at(kill):
            stalled = [t for t in s.race_stalls if t <= kill <= t + 10.5]
            since = min([kill - 1.0] + stalled)
            return since <= when <= kill

        if any(queued_at(k) for k in s.race_kills):
            return "queued for the race software when it was killed"
        if any(queued_at(start) for start, _ in s.down):
            return "queued in the program when it was killed"
        return None

    def import_spans(self):
        """Per box, the spans of box time to import: one per run of excused
        reads (a kill), so that the import brings back little else."""
        spans = {}
        for number, items in self.excused.items():
            stamps = sorted(datetime.datetime.strptime("%s %s" % (m.group(4), m.group(5)),
                                                       "%Y-%m-%d %H:%M:%S") for _, m, _ in items)
            runs = [[stamps[0], stamps[0]]]
            for stamp in stamps[1:]:
                if (stamp - runs[-1][1]).total_seconds() > 5:
                    runs.append([stamp, stamp])
                else:
                    runs[-1][1] = stamp
            spans[number] = runs
        return spans

    def check(self, exported, imports, quit_took, quit_rc):
        s = self.s
        self.fail = list(s.failures) + self.fail
        recorded, sent, sent_time = self.recorded, self.sent, self.sent_time
        bad_incoming, bad_box, excused = self.bad_incoming, self.bad_box, self.excused
        lost, doubled = self.lost_lines, self.doubled_lines
        n_recorded = sum(recorded.values())
        n_sent = len(sent)
        phantom = ["%s %s %s" % k for k in recorded if k not in sent]

        self.figure("reads sent by the boxes: %d (%s)" % (n_sent, ", ".join(
            "box %d %d" % (b.number, sum(1 for k in sent if k[0] == b.detector)) for b in s.boxes)))
        self.figure("reads recorded in the incoming files: %d in %d file(s)" % (
            n_recorded, len(s.incoming_files())))
        self.figure("reads recorded exactly once: %d" % (
            n_sent - len(lost) - len(doubled) - sum(len(v) for v in excused.values())))
        self.figure("reads sent while the program ran and not recorded (lost): %d" % len(lost))
        self.figure("reads recorded more than once (doubled): %d" % len(doubled))
        drops = sorted((when, b.number) for b in s.boxes for when in b.drops)
        self.figure("lines cut by a drop (never sent whole, so in no box file; excused): %d"
                    % len(drops))
        self.list_lines("cut by a drop", ["box %d at %s" % (n, clock(w)) for w, n in drops])
        self.figure("recorded reads no box sent: %d" % len(phantom))
        self.figure("lines of the incoming files not whole: %d" % len(bad_incoming))
        self.figure("lines of the box files not whole: %d" % len(bad_box))
        self.list_lines("lost", lost)
        self.list_lines("doubled", doubled)
        self.list_lines("recorded, never sent", phantom)
        self.list_lines("incoming lines not whole", bad_incoming)
        self.list_lines("box-file lines not whole", bad_box)
        self.lost += len(lost)
        self.doubled += len(doubled)
        if phantom or bad_incoming or bad_box:
            self.fail.append("lines the ledger cannot account for")

        # Sent while the program was down: excused here, recovered by import.
        n_excused = sum(len(v) for v in excused.values())
        self.figure("reads sent while the program was dead or held back by a full disk at a kill "
                    "(excused here, to import): %d over %d kill(s)" % (n_excused, len(s.down)))
        self.list_lines("excused", [
            "box %d: %s (sent %s)" % (n, line, clock(when))
            for n, items in sorted(excused.items()) for when, _, line in items])
        not_recovered = []
        already = 0
        for number in sorted(excused):
            box = s.boxes[number - 1]
            saved = collections.Counter()
            for path in imports.get(number, []):
                if not os.path.exists(path):
                    continue
                for line in read_lines(path)[0]:
                    m = KEP_LINE.match(line)
                    if m:
                        saved[(m.group(2), m.group(3), m.group(4))] += 1
            wanted = set(key_of_box_line(box.detector, m) for _, m, _ in excused[number])
            for _, m, line in excused[number]:
                if saved.get(key_of_box_line(box.detector, m), 0) < 1:
                    not_recovered.append("box %d: %s" % (number, line))
            already += sum(1 for k in saved if k not in wanted and recorded.get(k, 0) > 0)
        self.figure("of those, recovered by the import: %d" % (n_excused - len(not_recovered)))
        self.figure("reads the import also brought back though already recorded: %d (the import "
                    "takes every read of its span)" % already)
        if s.merged:
            self.figure("the merge of the same searches added %d detections to the run for %d reads "
                        "imported, %d of them recorded already" % (
                            sum(s.merged.values()), n_excused + already, already))
        self.list_lines("not recovered by the import", not_recovered)
        self.lost += len(not_recovered)

        # The race software.
        if s.race_record:
            reached = collections.Counter()
            path = s.path("race.log")
            if os.path.exists(path):
                for line in read_lines(path)[0]:
                    m = RACE_COMMAND.search(line)
                    if m:
                        reached[(m.group(1), m.group(2), m.group(3))] += 1
            never = []
            unsent = collections.Counter()
            for key in recorded:
                if reached.get(key, 0) > 0:
                    continue
                reason = self.link_excuse(sent_time[key]) if key in sent_time else None
                if reason:
                    unsent[reason] += 1
                else:
                    never.append("%s %s %s" % key)
            again = sum(c - 1 for k, c in reached.items() if c > 1 and k in recorded)
            late = []
            for key in recorded:
                if key in s.arrivals and key in sent_time:
                    delay = s.arrivals[key] - sent_time[key]
                    if delay > LATE_SECONDS:
                        late.append(delay)
            self.late = len(late)
            n_unsent = sum(unsent.values())
            self.figure("recorded reads that reached the race software: %d of %d" % (
                len(recorded) - len(never) - n_unsent, len(recorded)))
            self.figure("recorded reads not sent, the link being down or killed under them "
                        "(excused): %d (%s); the program's log counts %d unsent at the links' ends"
                        % (n_unsent, ", ".join("%d %s" % (n, r) for r, n in sorted(unsent.items()))
                           or "none", s.unsent_said))
            self.figure("recorded reads the race software never received while the link was up "
                        "(lost): %d" % len(never))
            self.figure("late: %d (reached the race software more than %g s after the box read "
                        "them by its own clock less the jumps it was given; the longest %.1f s)"
                        % (len(late), LATE_SECONDS, max(late) if late else 0.0))
            self.figure("reads the race software received more than once: %d extra" % again)
            self.list_lines("never reached the race software", never)
            self.lost += len(never)
        else:
            self.figure("the race software's record: none (this racesim has no --record); "
                        "the link was not checked")

        # The export and the FTP server.
        missing = []
        for path in exported:
            name = os.path.basename(path)
            remote = s.path("ftp", name)
            if not os.path.exists(remote):
                missing.append("%s: not on the server" % name)
            elif not os.path.exists(path) or open(remote, "rb").read() != open(path, "rb").read():
                missing.append("%s: differs from the exported file" % name)
        locks = [os.path.relpath(p, s.path("ftp"))
                 for p in glob.glob(s.path("ftp", "**", "*.lock"), recursive=True)]
        self.figure("files of the last export on the FTP server, byte for byte: %d of %d" % (
            len(exported) - len(missing), len(exported)))
        self.figure("'.lock' names left on the FTP server: %d" % len(locks))
        self.list_lines("export files not on the server", missing)
        self.list_lines("'.lock' names left", locks)
        if missing or locks or not exported:
            self.fail.append("the last export is not whole on the FTP server")

        # The status page beside slow clients, and the quit.
        if s.slow_page_answers[1]:
            self.figure("quick status-page requests answered beside slow clients: %d of %d" % tuple(
                s.slow_page_answers))
            if s.slow_page_answers[0] != s.slow_page_answers[1]:
                self.fail.append("the status page kept a quick client waiting")
        self.figure("quit: exit status %s after %.2f s (limit %g s)" % (quit_rc, quit_took,
                                                                          QUIT_LIMIT_SECONDS))
        if quit_took > QUIT_LIMIT_SECONDS or quit_rc != 0:
            self.fail.append("quit did not end the program within %g s" % QUIT_LIMIT_SECONDS)
        return n_sent, n_recorded


def clock(when):
    return datetime.datetime.fromtimestamp(when).strftime("%H:%M:%S.%f")[:-3]


def main():
    parser = argparse.ArgumentParser(description="Runs the program beside its neighbours under "
                                     "faults drawn from a seed, and checks every read.")
    parser.add_argument("--seconds", type=int, default=60)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--keep", default=None, help="keep everything in this folder")
    args = parser.parse_args()
    if args.seed is None:
        args.seed = random.SystemRandom().randrange(1, 2 ** 31)
    bin_dir = os.environ.get("TARVEX_BUILD_DIR") or os.path.join(REPO, "build-test")
    for tool in ("tarvex", "boxsim", "racesim"):
        if not os.access(os.path.join(bin_dir, tool), os.X_OK):
            print("soak: no %s in %s (build it, or set TARVEX_BUILD_DIR)" % (tool, bin_dir),
                  file=sys.stderr)
            return 2
    if args.keep:
        root = os.path.abspath(args.keep)
        if os.path.exists(root) and os.listdir(root):
            print("soak: %s is not empty" % root, file=sys.stderr)
            return 2
        os.makedirs(root, exist_ok=True)
    else:
        root = tempfile.mkdtemp(prefix="tarvex-soak-")
    print("soak: seed %d, %d s, in %s" % (args.seed, args.seconds, root), flush=True)

    soak = Soak(args, root, bin_dir)
    for handled in (signal.SIGINT, signal.SIGTERM):
        signal.signal(handled, lambda *_: (_ for _ in ()).throw(KeyboardInterrupt()))
    exported, imports, took, rc = [], {}, 0.0, None
    ledger = None
    aborted = None
    try:
        soak.start()
        soak.run()
        soak.settle()
        exported = soak.final_export()
        ledger = Ledger(soak)
        ledger.tally()
        for number, spans in sorted(ledger.import_spans().items()):
            imports[number] = [soak.run_import(soak.boxes[number - 1], span, i + 1)
                               for i, span in enumerate(spans)]
        took, rc = soak.quit()
    except (KeyboardInterrupt, RuntimeError, OSError) as error:
        aborted = "%s: %s" % (type(error).__name__, error)
    finally:
        soak.stop_neighbours()
        try:
            soak.unmount_tmpfs()
        except OSError as error:
            soak.notes.append("the tmpfs could not be copied: %s" % error)

    if aborted:
        ledger = Ledger(soak)
        ledger.fail += soak.failures + ["the soak stopped early: " + aborted]
        n_sent = n_recorded = 0
    else:
        ledger.tally()
        n_sent, n_recorded = ledger.check(exported, imports, took, rc)
    last = "soak: %d sent, %d recorded, %d lost, %d doubled, %d late, %d faults" % (
        n_sent, n_recorded, ledger.lost, ledger.doubled, ledger.late, soak.faults)
    failed = bool(ledger.lost or ledger.doubled or ledger.fail)

    out = ["seed %d, %d s, started %s UTC" % (args.seed, args.seconds,
                                             datetime.datetime.utcfromtimestamp(soak.t0).strftime(
                                                 "%Y-%m-%d %H:%M:%S")),
           "boxsim fault controls: %s; racesim record: %s" % (
               "yes" if soak.box_controls else "no (reboot = stop and start again)",
               "yes" if soak.race_record else "no")]
    out += ["note: " + n for n in soak.notes]
    out += ["", "events:"]
    out += ["  +%7.1fs %s  %s" % (t, datetime.datetime.utcfromtimestamp(soak.t0 + t).strftime(
        "%H:%M:%S.%f")[:-3], text) for t, text in soak.ledger]
    out += ["", "figures:"] + ["  " + f for f in ledger.figures]
    out += [""] + ledger.lines
    out += [""] + ["FAIL: " + f for f in ledger.fail]
    out.append(last)
    with open(os.path.join(root, "ledger.txt"), "w") as f:
        f.write("\n".join(out) + "\n")
    for f in ledger.figures:
        print("soak: " + f)
    for f in ledger.fail:
        print("soak: FAIL: " + f)
    print(last, flush=True)
    if failed or args.keep:
        print("soak: kept in %s (ledger.txt)" % root)
    else:
        shutil.rmtree(root, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
