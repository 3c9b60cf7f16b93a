"""filelock.exe holding a file without sharing for the length of a with block."""

import os
import time


class FileLock:
    """The marker must lie outside the trees that the program under test reads."""

    def __init__(self, prefix, filelock, path, marker, share_read=False):
        self.prefix = prefix
        self.filelock = filelock
        self.path = path
        self.marker = marker
        self.share_read = share_read

    def __enter__(self):
        self.proc = self.prefix.start([self.filelock, self.win(self.path), self.win(self.marker)]
                                      + (["read"] if self.share_read else []))
        deadline = time.monotonic() + 20
        while not os.path.exists(self.marker):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                self.proc.kill()
                self.proc.wait()
                raise RuntimeError("filelock did not take " + self.path)
            time.sleep(0.02)
        return self

    def win(self, path):
        return path if ":" in path[:3] else self.prefix.win_path(path)

    def __exit__(self, *exc):
        os.remove(self.marker)
        self.proc.wait(timeout=20)
