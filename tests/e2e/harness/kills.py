"""Killing a program under test at a chosen point, as a deployment tool's
time-out or a shutdown does: no chance to clean up."""

import os
import signal
import time


def kill_when(proc, condition, timeout=120):
    """Polls condition() until it holds, then kills the Unix process of the
    Windows program (started by WinePrefix.start, which runs in that very
    process). True when it was killed, False when it ended first."""
    deadline = time.monotonic() + timeout
    while proc.poll() is None:
        if condition():
            os.kill(proc.pid, signal.SIGKILL)
            proc.wait()
            # The wineserver closes the dead process's handles on its own time.
            time.sleep(0.5)
            return True
        if time.monotonic() > deadline:
            proc.kill()
            proc.wait()
            raise RuntimeError("the point to kill at never came")
        time.sleep(0.002)
    return False


def file_size(path):
    try:
        return os.stat(path).st_size
    except FileNotFoundError:
        return None


def write_big_file(path, size, seed):
    """`size` bytes that differ from position to position, so that a cut or
    shifted copy never compares equal."""
    block = bytes((seed + i * 7) % 251 for i in range(1 << 20))
    with open(path, "wb") as f:
        for offset in range(0, size, len(block)):
            f.write(block[: min(len(block), size - offset)])
