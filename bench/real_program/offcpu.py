#!/usr/bin/env python3
# offcpu.py PERFDATA: where the interface thread waited off the CPU outside poll, longest first, from
#   perf record -t PID -e sched:sched_switch -e syscalls:sys_enter_poll -e syscalls:sys_exit_poll \
#       --call-graph dwarf,16384 -k CLOCK_MONOTONIC -- sleep 40
# (the time from a switch to the thread's next event: an upper bound of the wait).
import os, sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from perf_events import read_events
evs = read_events(sys.argv[1], 'time,event,ip,sym,dso')
res = []
for i, (t, e, st) in enumerate(evs):
    if 'sched_switch' in e and i + 1 < len(evs) and not any('__poll' in f for f in [g for g in st if 'kernel' not in g][:1]):
        res.append((evs[i+1][0] - t, t, st))
res.sort(key=lambda r: -r[0])
for d, t, st in res[:6]:
    print(f'off {d*1000:.1f} ms at {t:.3f}')
    for f in st[:40]:
        if 'kernel' in f or '[k]' in f: continue
        print('    ', f[:160])
