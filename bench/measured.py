#!/usr/bin/env python3
# Hand-written: GNU time prints hundredths of a second, too coarse for runs of
# a tenth of a second, while the system keeps microseconds.
#
#   measured.py REPORT COMMAND [ARG...]
#
# Runs COMMAND (its standard streams are this program's) and writes to REPORT
# one line: wall seconds, user + system CPU seconds of it and every child it
# waited for, and its peak RSS in KiB. Exits with COMMAND's status. An ARG
# {started_at} becomes the moment the command is started, in nanoseconds since
# the epoch (as `date +%s%N` prints it), for a command that reports its own
# times from there.
import os
import sys
import time

report, command = sys.argv[1], sys.argv[2:]
start = time.monotonic()
command = [str(time.time_ns()) if arg == '{started_at}' else arg for arg in command]
pid = os.posix_spawnp(command[0], command, os.environ)
_, status, usage = os.wait4(pid, 0)
wall = time.monotonic() - start
with open(report, 'w') as f:
    f.write(f'{wall:.6f} {usage.ru_utime + usage.ru_stime:.6f} {usage.ru_maxrss}\n')
sys.exit(os.waitstatus_to_exitcode(status))
