"""filelock.exe holding a file without sharing for the length of a with block."""

import os
import time


class FileLock:
    """The marker must lie outside the trees that the program under test reads."""

    def __init__(self, prefix, filelock, path, marker):
        self.prefix = prefix
        self.filelock = filelock
        self.path = path
        self.marker = marker

    def __enter__(self):
        self.proc = self.prefix.start([self.filelock, self.prefix.win_path(self.path),
                                       self.prefix.win_path(self.marker)])
        deadline = time.monotonic() + 20
        while not os.path.exists(self.marker):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                self.proc.kill()
                self.proc.wait()
                raise RuntimeError("filelock did not take " + self.path)
            time.sleep(0.02)
        return self

    def __exit__(self, *exc):
        os.remove(self.marker)
        self.proc.wait(timeout=20)
