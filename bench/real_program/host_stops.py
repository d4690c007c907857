#!/usr/bin/env python3
# Which stalls were the virtual machine's host taking the CPU away. On a guest whose host caps its
# CPU time, a vCPU is now and then not run at all for a whole period of the host's scheduler
# (100 ms here) while every core is busy: no code in the guest runs then, and the guest's own
# clocks and scheduler do not see it (no steal time is reported). The guest's timer samples show it
# as a gap on that CPU while it was not idle.
#
#   host_stops.py record DATA CPUS command...   runs the command with 1 kHz samples of CPUS
#                                               (e.g. 6,7), every task on them
#   host_stops.py report DATA COMM [STALLS]     lists the stops on those CPUs; with STALLS (the
#                                               benchmarks' "stall ..." lines, QUILLOMAR_BENCH_STALLS),
#                                               how much of each stall the thread of COMM (the
#                                               process's main thread) spent on a stopped CPU
import bisect, re, subprocess, sys

# A CPU takes a sample every millisecond, idle or not; one that goes 5 ms without a sample was
# not run by the host for all but the last of those milliseconds. (The host also takes a CPU away
# for 5 to 15 ms at a time, not only for whole periods.)
PERIOD = 0.001
MIN_STOP = 0.005


def record(data, cpus, command):
    return subprocess.call(['perf', 'record', '-q', '-a', '-C', cpus, '-e', 'cpu-clock/freq=1000/',
                            '-k', 'CLOCK_MONOTONIC', '-o', data, '--'] + command)


def samples(data):
    out = subprocess.run(['perf', 'script', '-i', data, '-F', 'comm,pid,tid,cpu,time'],
                         capture_output=True, text=True).stdout
    rows = []
    for line in out.splitlines():
        m = re.match(r'\s*(.+?)\s+(\d+)/(\d+)\s+\[(\d+)\]\s+([\d.]+):', line)
        if m:
            rows.append((float(m.group(5)), int(m.group(4)), m.group(1), int(m.group(2)), int(m.group(3))))
    rows.sort()
    return rows


def stops(rows, idle_too=False):
    """(cpu, start, end, task before) for each gap on a CPU that was running a task, not idle
    (with idle_too, on any CPU: one the guest had idle still takes its timer's samples)."""
    last = {}
    found = []
    for t, cpu, comm, pid, tid in rows:
        if cpu in last:
            lt, ltid, lcomm = last[cpu]
            if t - lt >= MIN_STOP and (ltid != 0 or idle_too):
                found.append((cpu, lt + PERIOD, t, f'{lcomm}/{ltid}'))
        last[cpu] = (t, tid, comm)
    return found


def placements(data, tid):
    """(start, end, cpu) while the thread tid was running or waiting to run on cpu, from a
    recording of sched_switch, sched_wakeup and sched_migrate_task (drive.py's LABEL.sched.data);
    and while it slept, the CPU it was woken from: a thread that waits on another (an X reply
    its reader thread hands over, a lock) waits for the host too when the host does not run the
    CPU that other thread is on."""
    out = subprocess.run(['perf', 'script', '-i', data, '-F', 'cpu,time,event,trace'],
                         capture_output=True, text=True).stdout
    segments = []
    on = None  # (since, cpu) while runnable or running
    asleep = None  # since when it sleeps
    def leave(t):
        nonlocal on
        if on:
            segments.append((on[0], t, on[1]))
        on = None
    for line in out.splitlines():
        m = re.match(r'\s*\[(\d+)\]\s+([\d.]+):\s+sched:(\w+):\s+(.*)', line)
        if not m:
            continue
        cpu, t, event, trace = int(m.group(1)), float(m.group(2)), m.group(3), m.group(4)
        fields = dict(re.findall(r'(\w+)=(\S+)', trace))
        if event == 'sched_wakeup' and int(fields.get('pid', -1)) == tid:
            leave(t)
            if asleep is not None:
                segments.append((asleep, t, cpu))  # the waker's CPU
                asleep = None
            on = (t, int(fields['target_cpu']))
        elif event == 'sched_migrate_task' and int(fields.get('pid', -1)) == tid and on:
            leave(t)
            on = (t, int(fields['dest_cpu']))
        elif event == 'sched_switch' and int(fields.get('next_pid', -1)) == tid:
            leave(t)
            asleep = None
            on = (t, cpu)
        elif event == 'sched_switch' and int(fields.get('prev_pid', -1)) == tid:
            leave(t)
            if fields.get('prev_state', '').startswith('R'):
                on = (t, cpu)  # preempted: still waiting to run there
            else:
                asleep = t
    leave(float('inf'))
    return segments


class HostStops:
    """The stops of a recording, and how much of an interval the host took from a process's
    main thread (its tid is its pid; COMM is its name, cut to 15 characters as the kernel keeps it).
    With SCHED (a recording of the scheduler's events, see placements) and the thread's id, the
    stops counted are those of the CPU the thread was running or waiting to run on, moment by
    moment (a thread woken onto a CPU the host then did not run waited for the host, not for the
    program), and while it slept, those of the CPU its waker woke it from. Without it, the CPU the
    thread last took a sample on."""

    def __init__(self, data, comm, sched=None, tid=None):
        rows = samples(data)
        self.found = stops(rows)
        # With the thread's id, that thread only: another program of the same name on these cores
        # (a second till) is not the one measured.
        self.main = [(t, cpu) for t, cpu, cm, pid, tid_ in rows
                     if cm == comm[:15] and pid == tid_ and (tid is None or pid == tid)]
        self.times = [t for t, _ in self.main]
        self.placed = None
        if sched and tid:
            self.placed = placements(sched, tid)
            self.any_stop = stops(rows, idle_too=True)

    def cpu_at(self, at):
        """The CPU the main thread last ran on before `at`."""
        i = bisect.bisect_right(self.times, at)
        return self.main[i - 1][1] if i else None

    def stopped(self, start, end):
        cpu = self.cpu_at(start)
        if self.placed is not None:
            total = 0.0
            for s, e, on in self.placed:
                lo, hi = max(s, start), min(e, end)
                if hi > lo:
                    total += sum(max(0.0, min(b, hi) - max(a, lo)) for c, a, b, _ in self.any_stop if c == on)
            return cpu, total
        return cpu, sum(max(0.0, min(b, end) - max(a, start)) for c, a, b, _ in self.found if c == cpu)


def report(data, comm, stalls_log):
    host = HostStops(data, comm)
    for cpu, a, b, task in host.found:
        print(f'stop cpu {cpu} {1000 * (b - a):6.1f} ms at {a:.4f} (running {task})')
    if not stalls_log:
        return
    for line in open(stalls_log):
        m = re.match(r'stall ([\d.]+) ms .*: ([\d.]+),([\d.]+)', line)
        if not m:
            continue
        s, e = float(m.group(2)), float(m.group(3))
        cpu, stopped = host.stopped(s, e)
        print(f'stall {1000 * (e - s):6.1f} ms at {s:.4f}: main thread on cpu {cpu}, '
              f'{1000 * stopped:6.1f} ms of it stopped by the host, {1000 * (e - s - stopped):6.1f} ms not')


if __name__ == '__main__':
    if len(sys.argv) >= 5 and sys.argv[1] == 'record':
        sys.exit(record(sys.argv[2], sys.argv[3], sys.argv[4:]))
    if len(sys.argv) in (4, 5) and sys.argv[1] == 'report':
        report(sys.argv[2], sys.argv[3], sys.argv[4] if len(sys.argv) == 5 else None)
        sys.exit(0)
    print(__doc__ or 'usage: host_stops.py record DATA CPUS command... | report DATA COMM [STALLS]')
    sys.exit(2)
