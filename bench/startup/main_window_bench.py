#!/usr/bin/python3
"""Start-up of the skinned main window against qmmp (Debian's skinned Qt player, its default skin)
on one X server: time from the start to the first shown window, Ferlio's time to its first idle
moment, and the peak memory (VmHWM) once the window shows. Ferlio starts with its default skin,
the playlist window docked and a channel tree of 10 000 channels opened at its last place.
Alternating runs; prints medians and the ratios against the targets (at most 0.5 times qmmp's time,
peak memory at most qmmp's).

Run under an X server: xvfb-run -a /usr/bin/python3 bench/startup/main_window_bench.py build
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = int(os.environ.get("RUNS", "7"))
CHANNELS = int(os.environ.get("CHANNELS", "10000"))


def make_app(build, work):
    app = os.path.join(work, "app")
    shutil.copytree(os.path.join(build, "app"), app)
    shutil.copy(os.path.join(build, "bench", "startup", "startup_probe"), app)
    data = os.path.join(app, "Data", "eng")
    os.makedirs(data, exist_ok=True)
    with open(os.path.join(data, "treeuser.dat"), "w", newline="") as f:
        f.write("7/-1/-101/Bench=tree_user1.dat\r\n")
    with open(os.path.join(data, "tree_user1.dat"), "w", newline="") as f:
        f.write("7/-1/-101/Bench\r\n")
        for i in range(CHANNELS):
            f.write(f"\t0/-1/{100001 + i}/Channel {i + 1}\r\n")
    with open(os.path.join(data, "datauser.dat"), "w", newline="") as f:
        for i in range(CHANNELS):
            f.write(f"{100001 + i}\tChannel {i + 1}\tPop\tHere\t\t\tEnglish\t0\t0\t128K\t\t\t\t\t"
                    f"http://127.0.0.1:9/{i}\r\n")
    with open(os.path.join(app, "User.ini"), "w", newline="") as f:
        f.write("[Player]\r\nRootNodeIndex=0\r\nSelectNodeIndex=5000\r\n[Options]\r\nAutoUpdate=0\r\n"
                "[Language]\r\nCurLng=eng\r\n")
    return app


def vm_hwm_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def shown(command, env, settle=1.0):
    """Seconds to the first visible window of the process, and its peak memory after settle."""
    start = time.perf_counter()
    proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    # xdotool's own --sync waits in half seconds: ask again after a short pause instead. A program
    # that ends first (both players were seen to abort now and then under load) is reported at once.
    deadline = start + 60
    while subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(proc.pid)],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
        if proc.poll() is not None:
            sys.exit(f"{command[0]} ended with {proc.returncode} before showing a window")
        if time.perf_counter() > deadline:
            sys.exit(f"{command[0]} showed no window")
        time.sleep(0.002)
    elapsed = time.perf_counter() - start
    time.sleep(settle)
    memory = vm_hwm_kb(proc.pid)
    proc.kill()
    proc.wait()
    return elapsed, memory


def idle(probe, env):
    start = time.perf_counter()
    proc = subprocess.Popen([probe], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    line = proc.stdout.readline()
    elapsed = time.perf_counter() - start
    proc.stdout.close()
    proc.wait()
    if line.split()[:1] != [b"idle"]:
        sys.exit("the probe did not reach its first idle moment")
    return elapsed


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    if not os.environ.get("DISPLAY"):
        sys.exit("run under an X server (xvfb-run -a)")
    with tempfile.TemporaryDirectory() as work:
        app = make_app(build, work)
        user_ini = open(os.path.join(app, "User.ini"), "rb").read()
        run_dir = os.path.join(work, "run")
        os.makedirs(run_dir, mode=0o700)
        env = dict(os.environ, HOME=os.path.join(work, "home"), XDG_RUNTIME_DIR=run_dir,
                   XDG_CONFIG_HOME=os.path.join(work, "config"), QT_QPA_PLATFORM="xcb")
        os.makedirs(env["HOME"])

        def fresh_settings():
            # Every run starts from the same User.ini, as a user's second start would.
            with open(os.path.join(app, "User.ini"), "wb") as f:
                f.write(user_ini)

        results = {"ferlio": [], "qmmp": [], "idle": [], "ferlio_mem": [], "qmmp_mem": []}
        fresh_settings()
        shown([os.path.join(app, "Ferlio")], env)  # warm the page cache
        shown(["qmmp"], env)
        for _ in range(RUNS):
            fresh_settings()
            t, m = shown([os.path.join(app, "Ferlio")], env)
            results["ferlio"].append(t)
            results["ferlio_mem"].append(m)
            fresh_settings()
            results["idle"].append(idle(os.path.join(app, "startup_probe"), env))
            t, m = shown(["qmmp"], env)
            results["qmmp"].append(t)
            results["qmmp_mem"].append(m)

    ferlio = statistics.median(results["ferlio"])
    ferlio_idle = statistics.median(results["idle"])
    qmmp = statistics.median(results["qmmp"])
    ferlio_mem = max(results["ferlio_mem"]) / 1024
    qmmp_mem = max(results["qmmp_mem"]) / 1024
    print(f"{RUNS} runs each, {CHANNELS} channels in the tree, DISPLAY {os.environ['DISPLAY']}")
    print(f"Ferlio first shown window median {ferlio * 1000:7.1f} ms, first idle {ferlio_idle * 1000:7.1f} ms, "
          f"peak memory {ferlio_mem:6.1f} MB")
    print(f"qmmp   first shown window median {qmmp * 1000:7.1f} ms, peak memory {qmmp_mem:6.1f} MB")
    print(f"ratio shown {ferlio / qmmp:.2f}, idle against qmmp's shown {ferlio_idle / qmmp:.2f} (target: shown at most 0.5)")
    print(f"ratio peak memory {ferlio_mem / qmmp_mem:.2f} (target at most 1.0)")


if __name__ == "__main__":
    main()
