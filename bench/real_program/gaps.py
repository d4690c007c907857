#!/usr/bin/env python3
# gaps.py PERFDATA MARKS PID [CORESDATA [SCHEDDATA]] : longest interface-thread turn (poll exit ->
# next poll enter) per phase, with the cpu-clock samples (1 kHz) of that thread inside it. With
# CORESDATA (every task's samples on the program's cores, as drive.py records them), also how much
# of the turn the host stopped the CPU the thread was on (host_stops.py), and the longest turn once
# that is taken out; with SCHEDDATA (the thread's scheduler events), the CPU it was running or
# waiting to run on, moment by moment.
import os, subprocess, sys, re
data, marks, pid = sys.argv[1], sys.argv[2], int(sys.argv[3])
host = None
if len(sys.argv) > 4 and os.path.exists(sys.argv[4]):
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from host_stops import HostStops
    sched = sys.argv[5] if len(sys.argv) > 5 and os.path.exists(sys.argv[5]) else None
    host = HostStops(sys.argv[4], 'quillomar', sched, pid)
out = subprocess.run(['perf', 'script', '-i', data, '-F', 'tid,time,event'], capture_output=True, text=True).stdout
ev = []
for line in out.splitlines():
    m = re.match(r'\s*(\d+)\s+([\d.]+):\s+(\S+):', line)
    if not m: continue
    tid, t, e = int(m.group(1)), float(m.group(2)), m.group(3)
    if tid != pid: continue
    ev.append((t, e))
phases = []
for line in open(marks):
    name, t = line.split()
    phases.append((float(t), name))
phases.sort()

def phase(t):
    p = 'before'
    for pt, name in phases:
        if t >= pt: p = name
    return p
turns = []  # (start, end)
last_exit = None
samples = []
for t, e in ev:
    if 'sys_exit_poll' in e or 'sys_exit_ppoll' in e: last_exit = t
    elif ('sys_enter_poll' in e or 'sys_enter_ppoll' in e) and last_exit is not None:
        turns.append((last_exit, t)); last_exit = None
    elif 'cpu-clock' in e: samples.append(t)
import bisect
samples.sort()
best = {}
own = {}
for s, e in turns:
    p = phase(s)
    d = (e - s) * 1000
    cpu = bisect.bisect(samples, e) - bisect.bisect(samples, s)
    stopped = host.stopped(s, e)[1] * 1000 if host else 0.0
    if p not in best or d > best[p][0]: best[p] = (d, cpu, s, stopped)
    if p not in own or d - stopped > own[p][0]: own[p] = (d - stopped, s)
for pt, name in [(0, 'before')] + phases:
    if name in best:
        d, cpu, s, stopped = best[name]
        line = f'{name:14s} longest {d:7.1f} ms  cpu~{cpu} ms  at {s:.3f}'
        if host:
            line += f'  host-stopped {stopped:5.1f} ms; longest without the host {own[name][0]:7.1f} ms at {own[name][1]:.3f}'
        print(line)
