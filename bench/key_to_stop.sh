#!/bin/bash
# The time from a key typed at the terminal to dmxtest's stop (its SETRTS call on the virtual
# interface), for each of the tool's long waits: the key comes 100 ms after the first frame, in
# the wait for the next frame at --rate 1 or in a break or mark after break of a second. RUNS
# runs of each (10 by default); the least, the median and the most, in ms.
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
runs=${1:-10}

python3 - "$dmxtest" "$work" "$runs" <<'EOF_PYTHON'
import os, pty, statistics, subprocess, sys, time

dmxtest, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
record = os.path.join(work, "record.txt")
timings = {"--rate 1": ["--rate", "1"], "--break 1000000": ["--break", "1000000"],
           "--mab 1000000": ["--mab", "1000000"], "--walk 60 --rate 1": ["--walk", "60", "--rate", "1"]}

def lines():
    try:
        with open(record) as file:
            return file.read().splitlines()
    except FileNotFoundError:
        return []

def key_to_stop(arguments):
    if os.path.exists(record):
        os.remove(record)
    controller, device = pty.openpty()
    environment = dict(os.environ, DMXTEST_VIRTUAL_RECORD=record, DMXTEST_VIRTUAL_PACING="on")
    tool = subprocess.Popen([dmxtest] + arguments, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            env=environment, start_new_session=True,
                            preexec_fn=lambda: os.close(os.open(os.ttyname(device), os.O_RDWR)))
    while not any(line.startswith("FT_W32_WriteFile") for line in lines()):
        time.sleep(0.001)
    time.sleep(0.1)
    typed = time.monotonic()
    os.write(controller, b"k")
    while not any("SETRTS" in line for line in lines()):
        time.sleep(0.0005)
    stopped = time.monotonic()
    tool.wait()
    os.close(controller)
    os.close(device)
    return (stopped - typed) * 1000

for name, arguments in timings.items():
    figures = [key_to_stop(arguments) for _ in range(runs)]
    print(f"{name}: key to stop {min(figures):.1f} / {statistics.median(figures):.1f} / {max(figures):.1f} ms "
          f"(least / median / most of {runs})")
EOF_PYTHON
