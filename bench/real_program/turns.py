#!/usr/bin/env python3
# turns.py PERFDATA [N] [TID]: the interface thread's turns (from leaving poll to entering it again)
# in a recording with DWARF cpu-clock samples and the poll tracepoints, e.g.
#   perf record -t PID -e cpu-clock/freq=2000/ -e syscalls:sys_enter_poll -e syscalls:sys_exit_poll \
#       --call-graph dwarf,16384 -k CLOCK_MONOTONIC -- sleep 3
# The N longest, each with the share of its samples under each function of ours or of Qt.
import collections, os, re, sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from perf_events import read_events
N = int(sys.argv[2]) if len(sys.argv) > 2 else 3
# The frame lines read "address symbol": the symbol is kept.
evs = [(t, e, [f.split(None, 1)[-1] for f in st])
       for t, e, st in read_events(sys.argv[1], 'tid,time,event,ip,sym', ['--tid', sys.argv[3]] if len(sys.argv) > 3 else [])]
turns = []; start = None; smp = []
for t, e, st in evs:
    if 'sys_exit_poll' in e: start = t; smp = []
    elif 'sys_enter_poll' in e:
        if start is not None: turns.append((t - start, start, smp))
        start = None
    elif start is not None: smp.append(st)
turns.sort(key=lambda x: -x[0])
skip = re.compile(r'QCoreApplication|notify|QEventLoop|QEventDispatcher|HostMain|deliverGuarded|::exec|QObject::event$|QWidget::event$|g_main|sendThrough')
for d, s, smp in turns[:N]:
    print(f'turn at {s:.3f}: {d*1000:.1f} ms, {len(smp)} samples')
    inc = collections.Counter()
    for st in smp:
        seen = set()
        for f in st:
            f = re.sub(r'\+0x[0-9a-f]+$', '', f)
            if ('quillomar::' in f or f.startswith('Q')) and f not in seen and not skip.search(f):
                seen.add(f); inc[f] += 1
    for f, c in inc.most_common(40):
        if len(smp) and c * 100 // len(smp) >= 5: print(f'   {100*c/len(smp):5.1f}% {f[:140]}')
