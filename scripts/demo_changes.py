"""What a run changed in a Wine prefix: the files of drive C: and the keys
and values below HKEY_LOCAL_MACHINE\\Software and HKEY_CURRENT_USER\\Software,
taken before and after and compared."""

import os

REGISTRY_ROOTS = [r"HKEY_LOCAL_MACHINE\Software", r"HKEY_CURRENT_USER\Software"]
SHORT_ROOTS = {"HKEY_LOCAL_MACHINE": "HKLM", "HKEY_CURRENT_USER": "HKCU"}
# The demo's and the harness's own traces, not the run's.
OWN_FOLDERS = ("e2e-reports",)
OWN_FILE_PREFIXES = ("e2e-import-", "demo-registry-")
STAND_IN_FILES = ("Nordane.log",)  # the stand-in updater notes its start there


class Snapshot:
    def __init__(self, prefix, skip=()):
        self.prefix = prefix
        self.files = self._files(set(skip))
        self.registry = self._registry()

    def _files(self, skip):
        found = {}
        for folder, dirs, names in os.walk(self.prefix.drive_c):
            if folder == self.prefix.drive_c:
                dirs[:] = [d for d in dirs if d not in OWN_FOLDERS]
            for name in names:
                path = os.path.join(folder, name)
                if (path in skip or name.startswith(OWN_FILE_PREFIXES)
                        or name in STAND_IN_FILES or os.path.islink(path)):
                    continue
                stat = os.stat(path)
                found[path] = (stat.st_size, stat.st_mtime_ns)
        return found

    def _registry(self):
        keys = {}
        for number, root in enumerate(REGISTRY_ROOTS):
            export = os.path.join(self.prefix.drive_c, "demo-registry-%d.reg" % number)
            self.prefix.run(["regedit", "/e", self.prefix.win_path(export), root])
            if os.path.exists(export):
                with open(export, "rb") as f:
                    keys.update(parse_export(f.read()))
                os.remove(export)
        return keys

    def changes_to(self, after):
        """Lines that tell what differs in `after`, files first."""
        lines = []
        win = self.prefix.win_path
        for path in sorted(set(after.files) | set(self.files)):
            old, new = self.files.get(path), after.files.get(path)
            if old is None:
                lines.append("New file %s (%d bytes)" % (win(path), new[0]))
            elif new is None:
                lines.append("Removed file %s" % win(path))
            elif old != new:
                lines.append("Changed file %s (%d bytes)" % (win(path), new[0]))
        for key in sorted(set(after.registry) | set(self.registry)):
            old, new = self.registry.get(key), after.registry.get(key)
            if old is None:
                lines.append("New registry key %s" % short(key))
                old = {}
            elif new is None:
                lines.append("Removed registry key %s" % short(key))
                continue
            for name in sorted(set(old) | set(new)):
                if old.get(name) != new.get(name):
                    shown = "(default)" if name == "@" else name
                    if name in new:
                        lines.append("Registry value %s: %s = %s" % (short(key), shown, new[name]))
                    else:
                        lines.append("Removed registry value %s: %s" % (short(key), shown))
        return lines or ["Nothing changed on disk or in the registry."]


def short(key):
    root, _, rest = key.partition("\\")
    return SHORT_ROOTS.get(root, root) + ("\\" + rest if rest else "")


def parse_export(data):
    """{key: {value name: data as written}} of a regedit export; the
    default value is named "@"."""
    text = data.decode("utf-16") if data[:2] in (b"\xff\xfe", b"\xfe\xff") else data.decode(
        "latin-1")
    keys, current, pending = {}, None, ""
    for line in text.splitlines():
        if pending:
            line = pending + line.strip()
            pending = ""
        if line.endswith("\\") and current is not None and not line.startswith("["):
            pending = line[:-1]
            continue
        if line.startswith("[") and line.endswith("]"):
            current = keys.setdefault(line[1:-1], {})
        elif current is not None and "=" in line:
            if line.startswith('"'):
                end = _closing_quote(line)
                name, value = line[1:end], line[end + 2:]
            else:
                name, _, value = line.partition("=")
            current[name] = value
    return keys


def _closing_quote(line):
    i = 1
    while i < len(line):
        if line[i] == "\\":
            i += 2
            continue
        if line[i] == '"':
            return i
        i += 1
    return len(line)
