"""Folder trees as the suites lay them out and read them back."""

import os


def write_tree(base, files):
    """files: {path below base with "/": (content, last-write time in ns)}."""
    for rel, (content, mtime_ns) in files.items():
        path = os.path.join(base, *rel.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
        os.utime(path, ns=(mtime_ns, mtime_ns))


def read_tree(base):
    """{path below base with "/": content} of every file, the stand-in
    updater's own files left out."""
    found = {}
    for folder, _, names in os.walk(base):
        for name in names:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, base).replace(os.sep, "/")
            if not rel.startswith("Nordane."):
                with open(path, "rb") as f:
                    found[rel] = f.read()
    return found
