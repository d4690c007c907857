# Reads a perf recording as events: (time, event name, stack frames innermost first), by time.
import re, subprocess

def read_events(data, fields, extra=()):
    out = subprocess.run(['perf', 'script', '-i', data, '-F', fields, '--no-inline', *extra],
                         capture_output=True, text=True).stdout
    events = []; current = None
    for line in out.splitlines():
        if not line.strip():
            if current: events.append(current); current = None
            continue
        header = re.match(r'\s*(?:\d+\s+)?([\d.]+):\s+(\S+):', line)
        if header: current = (float(header.group(1)), header.group(2), []); continue
        if current is not None: current[2].append(line.strip())
    if current: events.append(current)
    events.sort(key=lambda e: e[0])
    return events
