#!/usr/bin/env python3
# frames.py DATA PROGRAM_PID XVFB_PID : when the program sent its window's frames to the X server
# and when the server had copied them, from the first frame on: what a cashier can see, and when.
# DATA is recorded beside a drive.py run with uprobes on the program's xcb_shm_put_image and on
# Xvfb's fbPutZImage and its return:
#   perf probe -x /usr/lib/x86_64-linux-gnu/libxcb-shm.so.0 --add 'put=xcb_shm_put_image'
#   perf probe -x /usr/bin/Xvfb --add 'copy=fbPutZImage' --add 'copy=fbPutZImage%return'
#   perf record -a -k CLOCK_MONOTONIC -e probe_libxcb:put -e probe_Xvfb:copy -e probe_Xvfb:copy__return -o DATA
import re, subprocess, sys
data, program, xvfb = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
out = subprocess.run(['perf', 'script', '-i', data, '-F', 'pid,time,event'], capture_output=True, text=True).stdout
sent, copied = [], []
for line in out.splitlines():
    m = re.match(r'\s*(\d+)\s+([\d.]+):\s+(\S+):', line)
    if not m:
        continue
    pid, t, event = int(m.group(1)), float(m.group(2)), m.group(3)
    if pid == program and event.startswith('probe_libxcb:'):
        sent.append(t)
    elif pid == xvfb and event.endswith('__return'):
        copied.append(t)
if not sent:
    sys.exit('no frames')
t0 = sent[0]
copied = [t - t0 for t in copied if t >= t0]
sent = [t - t0 for t in sent]
ms = lambda ts: ', '.join(f'{t * 1000:.0f}' for t in ts)
print(f'first frame copied after {copied[0] * 1000:.1f} ms; next frames sent at {ms(sent[1:5])} ms, '
      f'copied by {ms(copied[1:5])} ms; frames copied in the first second: {sum(1 for t in copied if t <= 1.0)}')
