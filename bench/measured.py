#!/usr/bin/env python3
# Hand-written: GNU time prints hundredths of a second, too coarse for runs of
# a tenth of a second, while the system keeps microseconds.
#
#   measured.py REPORT COMMAND [ARG...]
#
# Runs COMMAND (its standard streams are this program's) and writes to REPORT
# one line: wall seconds, user + system CPU seconds of it and every child it
# waited for, and its peak RSS in KiB. Exits with COMMAND's status.
import os
import sys
import time

report, command = sys.argv[1], sys.argv[2:]
start = time.monotonic()
pid = os.posix_spawnp(command[0], command, os.environ)
_, status, usage = os.wait4(pid, 0)
wall = time.monotonic() - start
with open(report, 'w') as f:
    f.write(f'{wall:.6f} {usage.ru_utime + usage.ru_stime:.6f} {usage.ru_maxrss}\n')
sys.exit(os.waitstatus_to_exitcode(status))
