#!/usr/bin/env python3
# gaps.py PERFDATA MARKS PID : longest interface-thread turn (poll exit -> next poll enter) per phase,
# with the cpu-clock samples (1 kHz) of that thread inside it.
import subprocess, sys, re
data, marks, pid = sys.argv[1], sys.argv[2], int(sys.argv[3])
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
for s, e in turns:
    p = phase(s)
    d = (e - s) * 1000
    cpu = bisect.bisect(samples, e) - bisect.bisect(samples, s)
    if p not in best or d > best[p][0]: best[p] = (d, cpu, s)
for pt, name in [(0, 'before')] + phases:
    if name in best:
        d, cpu, s = best[name]
        print(f'{name:14s} longest {d:7.1f} ms  cpu~{cpu} ms  at {s:.3f}')
