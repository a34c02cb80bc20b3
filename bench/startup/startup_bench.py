#!/usr/bin/python3
"""Time from starting a program to its main window's first idle moment, Ferlio against a bare Qt
window, alternating runs; prints medians, the ratio and the peak memory (max RSS) of both. The CPU
time of each whole run (user + system, to its exit) is printed as well: on a loaded machine it
varies far less than the wall time. So are the main thread's own CPU time and page faults up to the
first idle moment, as each program reports them: set against the wall time, they show how much of a
start is the main thread's own work and how much is waiting for workers or the machine.

The platform is offscreen unless QT_QPA_PLATFORM says otherwise: offscreen leaves out the display
server, so it shows the programs' own work. QT_QPA_PLATFORM=xcb under xvfb-run times the start a user
waits for, X server included."""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = int(os.environ.get("RUNS", "30"))


def one_run(program, env):
    start = time.perf_counter()
    proc = subprocess.Popen([program], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    line = proc.stdout.readline()
    elapsed = time.perf_counter() - start
    proc.stdout.close()
    _, status, usage = os.wait4(proc.pid, 0)
    fields = line.split()
    if fields[:1] != [b"idle"] or len(fields) != 3 or status != 0:
        sys.exit(f"{program} did not reach its first idle moment (status {status})")
    main_cpu, main_faults = int(fields[1]) / 1e6, int(fields[2])
    return elapsed, usage.ru_maxrss, usage.ru_utime + usage.ru_stime, main_cpu, main_faults


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    with tempfile.TemporaryDirectory() as work:
        programs = {}
        for name in ("startup_probe", "bare_window"):
            folder = os.path.join(work, name)
            os.makedirs(folder)
            programs[name] = shutil.copy(os.path.join(build, "bench", "startup", name), folder)
        # The probe starts as an installed Ferlio does: beside the shipped skin, language files,
        # channel data and default settings (it ends at once without its skin). The user's own
        # settings come from the warm-up run, as on a second start.
        app = os.path.join(build, "app")
        for item in os.listdir(app):
            source = os.path.join(app, item)
            if item in ("Ferlio", "User.ini") or item.endswith(".log"):
                continue
            target = os.path.join(work, "startup_probe", item)
            (shutil.copytree if os.path.isdir(source) else shutil.copy)(source, target)
        run_dir = os.path.join(work, "run")
        os.makedirs(run_dir, mode=0o700)
        env = dict(os.environ, XDG_RUNTIME_DIR=run_dir, XDG_CONFIG_HOME=os.path.join(work, "config"))
        env.setdefault("QT_QPA_PLATFORM", "offscreen")
        times = {name: [] for name in programs}
        memory = {name: [] for name in programs}
        cpu = {name: [] for name in programs}
        main_cpu = {name: [] for name in programs}
        main_faults = {name: [] for name in programs}
        for name in programs:  # warm the page cache
            one_run(programs[name], env)
        for _ in range(RUNS):
            for name, program in programs.items():
                elapsed, rss, seconds, thread_seconds, faults = one_run(program, env)
                times[name].append(elapsed)
                memory[name].append(rss)
                cpu[name].append(seconds)
                main_cpu[name].append(thread_seconds)
                main_faults[name].append(faults)
    ferlio = statistics.median(times["startup_probe"])
    floor = statistics.median(times["bare_window"])
    print(f"platform {env['QT_QPA_PLATFORM']}, {RUNS} runs each")
    print(f"Ferlio      median {ferlio * 1000:7.1f} ms  peak RSS {max(memory['startup_probe']) / 1024:6.1f} MB")
    print(f"bare window median {floor * 1000:7.1f} ms  peak RSS {max(memory['bare_window']) / 1024:6.1f} MB")
    print(f"ratio {ferlio / floor:.2f} (target at most 1.5)")
    ferlio_cpu = statistics.median(cpu["startup_probe"])
    floor_cpu = statistics.median(cpu["bare_window"])
    print(f"CPU per run: Ferlio {ferlio_cpu * 1000:.1f} ms, bare window {floor_cpu * 1000:.1f} ms, "
          f"ratio {ferlio_cpu / floor_cpu:.2f}")
    ferlio_main = statistics.median(main_cpu["startup_probe"])
    floor_main = statistics.median(main_cpu["bare_window"])
    print(f"main thread to the first idle: Ferlio {ferlio_main * 1000:.1f} ms CPU, "
          f"{statistics.median(main_faults['startup_probe']):.0f} page faults; bare window "
          f"{floor_main * 1000:.1f} ms CPU, {statistics.median(main_faults['bare_window']):.0f} page faults; "
          f"CPU ratio {ferlio_main / floor_main:.2f}")


if __name__ == "__main__":
    main()
