#!/usr/bin/env python3
# Drives the real program under X (Xvfb at 1920x1080 with openbox on DISPLAY, default :35) through
# a first or a later start, "Done", the reports and back, a cash sale and its push (a first start
# opens the register before), with perf recording the interface
# thread's poll calls and 1 ms CPU samples, and every task's samples on its cores (host_stops.py);
# then prints the longest turn of each phase (gaps.py).
#   drive.py BIN LABEL HOME first|later busy|quiet [shown]
# With "shown" the run ends after the window's first seconds: a first start closes on its sign-in
# page, a later start after 10 s of its download.
# The program runs on cores 6 and 7; "busy" keeps cores 0 to 5 busy with ../shared/tools/busy-machine
# (BUSY_CORES names others, e.g. 0-4 to leave one core free).
# QUILLOMAR_API_ORIGIN names the back-end (default the local one on :18971 with --products 100000);
# OUT the folder for LABEL.data, .marks, .png (default /tmp/real).
import os, signal, subprocess, sys, time
binp, label, home, kind, load = sys.argv[1:6]
outdir = os.environ.get('OUT', '/tmp/real'); os.makedirs(outdir, exist_ok=True)
out = f'{outdir}/{label}'
here = os.path.dirname(os.path.abspath(__file__))
env = dict(os.environ, DISPLAY=os.environ.get('DISPLAY', ':35'), HOME=home,
           QUILLOMAR_API_ORIGIN=os.environ.get('QUILLOMAR_API_ORIGIN', 'http://127.0.0.1:18971'), QUILLOMAR_FIRST_FRAME_MARK='1')
marks = open(out + '.marks', 'w')
def mark(name):
    marks.write(f'{name} {time.clock_gettime(time.CLOCK_MONOTONIC):.6f}\n'); marks.flush()
def x(*a): subprocess.run(['xdotool', *a], env=env)
busy = None
if load == 'busy':
    # The shared tools sit beside the work trees' folder, one or two levels up.
    tool = next(p for p in (os.path.join(here, up, 'shared/tools/busy-machine') for up in ('../../..', '../../../..')) if os.path.exists(p))
    busy = subprocess.Popen([tool, '-c', os.environ.get('BUSY_CORES', '0-5'), 'sleep', '600'])
    time.sleep(3)
perf = subprocess.Popen(['perf', 'record', '-q', '-k', 'CLOCK_MONOTONIC', '-o', out + '.data',
    '-e', 'syscalls:sys_enter_poll', '-e', 'syscalls:sys_exit_poll',
    '-e', 'syscalls:sys_enter_ppoll', '-e', 'syscalls:sys_exit_ppoll',
    '-e', 'cpu-clock/period=1000000/', '--', 'taskset', '-c', '6,7', binp],
    env=env, stdout=open(out + '.log', 'w'), stderr=subprocess.PIPE, text=True)
# Every task's samples on the program's cores, to tell the host's stops from the program's own.
cores = subprocess.Popen(['perf', 'record', '-q', '-a', '-C', '6,7', '-e', 'cpu-clock/freq=1000/',
    '-k', 'CLOCK_MONOTONIC', '-o', out + '.cores.data'], stderr=subprocess.DEVNULL)
# The scheduler's events of the threads named as the program (gaps.py keeps the interface thread's), to tell
# which CPU it was running or waiting to run on while the host stopped one.
sched = subprocess.Popen(['perf', 'record', '-q', '-a', '-k', 'CLOCK_MONOTONIC', '-o', out + '.sched.data',
    '-e', 'sched:sched_switch', '--filter', 'prev_comm == "quillomar" || next_comm == "quillomar"',
    '-e', 'sched:sched_wakeup', '--filter', 'comm == "quillomar"',
    '-e', 'sched:sched_migrate_task', '--filter', 'comm == "quillomar"'], stderr=subprocess.DEVNULL)
mark('start')
import threading
def watch():
    for line in perf.stderr:
        if 'QUILLOMAR_FIRST_FRAME' in line: mark('shown')
threading.Thread(target=watch, daemon=True).start()
time.sleep(6)
if len(sys.argv) > 6 and sys.argv[6] == 'shown':
    if kind == 'later':
        mark('download'); time.sleep(10)
else:
    if kind == 'first':
        mark('signin')
        x('mousemove', '959', '436', 'click', '1'); time.sleep(0.3); x('type', 'cashier')
        x('mousemove', '931', '513', 'click', '1'); time.sleep(0.3); x('type', 'quillomar')
        x('key', 'Return')
    mark('download')
    time.sleep(60 if load == 'busy' else 40)
    mark('done'); x('mousemove', '1196', '952', 'click', '1'); time.sleep(6)
    mark('reports'); x('mousemove', '1598', '58', 'click', '1'); time.sleep(5)
    mark('back'); x('mousemove', '32', '53', 'click', '1'); time.sleep(3)
    if kind == 'first':
        # A fresh till opens its register with 150.00 counted, then closes the register's dialog.
        mark('register'); x('mousemove', '1315', '58', 'click', '1'); time.sleep(2)
        x('mousemove', '959', '530', 'click', '1'); time.sleep(1.5)
        x('type', '150'); x('key', 'Return'); time.sleep(2); x('key', 'Escape'); time.sleep(1)
    # Two tiles, "Cash", "Complete sale" with the payable tendered, then "Skip" on the receipt's offer.
    mark('sale'); x('mousemove', '132', '335', 'click', '1'); time.sleep(0.5)
    x('mousemove', '361', '335', 'click', '1'); time.sleep(1)
    x('mousemove', '1672', '388', 'click', '1'); time.sleep(1.5)
    x('mousemove', '1232', '820', 'click', '1'); time.sleep(1.5)
    x('mousemove', '963', '616', 'click', '1')
    # A till on line sends the sale at once.
    mark('push'); time.sleep(5)
mark('end')
subprocess.run(['import', '-window', 'root', out + '.png'], env=env)
def started_program():
    """The program this run started: perf's own child (taskset becomes the program in its place),
    once it runs the binary. Never a process found by its name: another till of the same build
    (a second terminal, a test beside this run) is not this run's to measure or to end."""
    for entry in os.listdir('/proc'):
        if not entry.isdigit(): continue
        try:
            # The fields after the name, which is in parentheses and may hold anything.
            fields = open(f'/proc/{entry}/stat').read().rsplit(')', 1)[1].split()
            if int(fields[1]) == perf.pid and os.path.realpath(f'/proc/{entry}/exe') == os.path.realpath(binp):
                return int(entry)
        except (OSError, IndexError, ValueError):
            continue  # gone meanwhile, or not ours to read
    return None
program = started_program()
pid = [str(program)] if program else []
if pid:
    open(out + '.pid', 'w').write(pid[0])
    print([l for l in open(f'/proc/{pid[0]}/status') if l.startswith('VmRSS')][0].strip())
    # Closed as a cashier closes it, so that it leaves its index cache for the next start.
    x('key', 'alt+F4')
    try: perf.wait(timeout=30)
    except subprocess.TimeoutExpired:
        print('did not close; killed')
        # Still perf's child, so still this run's program: its id is not yet anyone else's.
        if program == started_program(): os.kill(program, signal.SIGTERM)
        perf.wait()
else:
    print('the program this run started is not running')
cores.send_signal(signal.SIGINT); cores.wait()
sched.send_signal(signal.SIGINT); sched.wait()
if busy:
    # busy-machine runs its trap only when its sleep ends: end its own sleep, by its id.
    for sleeper in subprocess.run(['pgrep', '-P', str(busy.pid), '-x', 'sleep'], capture_output=True, text=True).stdout.split():
        os.kill(int(sleeper), signal.SIGTERM)
    busy.wait()
print(subprocess.run([os.path.join(here, 'gaps.py'), out + '.data', out + '.marks', pid[0] if pid else '0', out + '.cores.data', out + '.sched.data'],
                     capture_output=True, text=True).stdout)
