#!/usr/bin/python3
"""CPU while playing: the real Ferlio, its main window shown (scrolling labels, clock, elapsed time),
plays a local 128 kbit/s MP3 stream for SECONDS, and `mpv --no-video` plays the same stream in the
same run. Both start together, each into a private PulseAudio null sink; CPU is utime + stime of
/proc/<pid>/stat, counted from the moment both have a sink input. Prints both figures and the
ratio (target at most 1.2).

Run under an X server: xvfb-run -a /usr/bin/python3 bench/mainwindow/play_cpu_bench.py build
"""
import http.server
import os
import shutil
import socketserver
import subprocess
import sys
import tempfile
import threading
import time

SECONDS = float(os.environ.get("SECONDS_PLAYED", "60"))
RATE = 128000 // 8  # bytes a second of the stream
TICK = os.sysconf("SC_CLK_TCK")


def make_mp3(work):
    path = os.path.join(work, "tone.mp3")
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "sine=frequency=440:sample_rate=44100:duration=20", "-ac", "2", "-c:a", "libmp3lame",
                    "-b:a", "128k", "-map_metadata", "-1", "-id3v2_version", "0", "-write_xing", "0", path],
                   check=True)
    return open(path, "rb").read()


def serve(mp3):
    """A radio stream on 127.0.0.1: the MP3 looped forever at its bit rate, after a short head start."""

    class Stream(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "audio/mpeg")
            self.send_header("icy-br", "128")
            self.end_headers()
            start = time.monotonic() - 2  # two seconds to fill the cache at once
            sent = 0
            try:
                while True:
                    due = int((time.monotonic() - start) * RATE)
                    while sent < due:
                        at = sent % len(mp3)
                        piece = mp3[at:at + min(due - sent, len(mp3) - at)]
                        self.wfile.write(piece)
                        sent += len(piece)
                    time.sleep(0.05)
            except (BrokenPipeError, ConnectionResetError):
                pass

        def log_message(self, *args):
            pass

    server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), Stream)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}/radio.mp3"


def start_pulse(work):
    """A private PulseAudio with a null sink, as scripts/test starts it."""
    pulse = os.path.join(work, "pulse")
    for sub in ("run", "state", "home"):
        os.makedirs(os.path.join(pulse, sub), mode=0o700)
    socket = os.path.join(pulse, "native")
    env = dict(os.environ, HOME=os.path.join(pulse, "home"), XDG_RUNTIME_DIR=os.path.join(pulse, "run"),
               PULSE_RUNTIME_PATH=os.path.join(pulse, "run"), PULSE_STATE_PATH=os.path.join(pulse, "state"))
    proc = subprocess.Popen(["pulseaudio", "--daemonize=no", "--system=false", "--exit-idle-time=-1",
                             "--disallow-exit", "-n", "--load=module-null-sink sink_name=out rate=44100 channels=2",
                             f"--load=module-native-protocol-unix socket={socket} auth-anonymous=1"],
                            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    server = f"unix:{socket}"
    wait_for(lambda: subprocess.run(["pactl", "info"], env=dict(os.environ, PULSE_SERVER=server),
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0,
             "PulseAudio did not start")
    return proc, server


def wait_for(condition, failure, timeout=60):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            sys.exit(failure)
        time.sleep(0.1)


def make_app(build, work, url):
    app = os.path.join(work, "app")
    shutil.copytree(os.path.join(build, "app"), app)
    data = os.path.join(app, "Data", "eng")
    os.makedirs(data, exist_ok=True)
    with open(os.path.join(data, "datauser.dat"), "w", newline="") as f:
        f.write(f"100001\tBench Radio\tPop\tHere\t\t\tEnglish\t0\t0\t128K\t\t\t\t\t{url}\r\n")
    with open(os.path.join(app, "User.ini"), "w", newline="") as f:
        f.write("[Player]\r\nCurPlayID=100001\r\n[Language]\r\nCurLng=eng\r\n[frmMain]\r\nLeft=0\r\nTop=0\r\n"
                "[Options]\r\nAutoUpdate=0\r\nAutoPlay=1\r\n")
    return app


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK  # utime, stime


def has_sink_input(pid, env):
    inputs = subprocess.run(["pactl", "list", "sink-inputs"], env=env, capture_output=True, text=True).stdout
    return f'application.process.id = "{pid}"' in inputs


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    if not os.environ.get("DISPLAY"):
        sys.exit("run under an X server (xvfb-run -a)")
    with tempfile.TemporaryDirectory() as work:
        pulse, pulse_server = start_pulse(work)
        server, url = serve(make_mp3(work))
        app = make_app(build, work, url)
        run_dir = os.path.join(work, "run")
        os.makedirs(run_dir, mode=0o700)
        env = dict(os.environ, HOME=os.path.join(work, "home"), XDG_RUNTIME_DIR=run_dir,
                   XDG_CONFIG_HOME=os.path.join(work, "config"), QT_QPA_PLATFORM="xcb", PULSE_SERVER=pulse_server)
        os.makedirs(env["HOME"])
        procs = []
        try:
            ferlio = subprocess.Popen([os.path.join(app, "Ferlio")], env=env,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            procs.append(ferlio)
            mpv = subprocess.Popen(["mpv", "--no-video", "--no-config", "--really-quiet", url], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            procs.append(mpv)
            wait_for(lambda: has_sink_input(ferlio.pid, env) and has_sink_input(mpv.pid, env),
                     "not both playing (no sink input)")
            shown = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(ferlio.pid)],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
            if not shown:
                sys.exit("Ferlio shows no window")
            before = {p.pid: cpu_seconds(p.pid) for p in procs}
            time.sleep(SECONDS)
            if any(p.poll() is not None for p in procs):
                sys.exit("a player ended during the measurement")
            used = {p.pid: cpu_seconds(p.pid) - before[p.pid] for p in procs}
        finally:
            for p in procs:
                p.terminate()
            for p in procs:
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
            server.shutdown()
            pulse.terminate()
            pulse.wait()

    f, m = used[ferlio.pid], used[mpv.pid]
    print(f"{SECONDS:.0f} s playing a local 128 kbit/s MP3 stream, DISPLAY {os.environ['DISPLAY']}")
    print(f"Ferlio (main window shown) CPU {f:6.2f} s ({f / SECONDS * 100:5.2f} %)")
    print(f"mpv --no-video             CPU {m:6.2f} s ({m / SECONDS * 100:5.2f} %)")
    print(f"ratio {f / m:.2f} (target at most 1.2)")


if __name__ == "__main__":
    main()
