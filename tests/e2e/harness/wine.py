"""X displays and throw-away Wine prefixes for an end-to-end run.

Every wine call writes its output to files: helper processes that Wine
starts may keep an inherited pipe open long after the call has returned.
"""

import os
import shutil
import subprocess
import tempfile
import time
import uuid

# Installers of Mono and Gecko would open windows that nobody answers.
_DLL_OVERRIDES = "mscoree,mshtml="

UNINSTALL_KEY = r"HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall"

# The prefix layouts a run may use: name -> WINEARCH.
#  win32: 32-bit Windows; half the size of a 64-bit prefix and faster to boot.
#  wow64: 64-bit Windows, as most machines are: a 32-bit program there sees the
#         registry's 32-bit view (Software\Wow6432Node) and Program Files (x86).
ARCHES = {"win32": "win32", "wow64": "win64"}

# In a wow64 prefix the registry tools that a test starts by these names are
# the 32-bit ones, so that they read and write the view the programs under test
# see, and a host's entries land where a 32-bit host writes them.
_REGISTRY_TOOLS = ("reg", "regedit")

LANGUAGES = {
    # name: (Unix locale, ANSI code page of the prefix)
    "en": ("C.UTF-8", "cp1252"),
    "ja": ("ja_JP.UTF-8", "cp932"),
}


# Wine's loader for 32-bit Windows programs is itself a 32-bit Linux program.
_WINE32_LOADER = "/usr/lib/wine/wine"


def runs_32bit_programs():
    """Whether this machine can start the 32-bit Wine loader.

    Some virtual machines run 64-bit user code only: the kernel refuses every
    32-bit program (ENOEXEC), and so Wine cannot run a 32-bit Windows program.
    """
    try:
        subprocess.run([_WINE32_LOADER, "--version"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False, timeout=60)
    except OSError:
        return False
    return True


def locale_available(unix_locale):
    """Whether the C library knows the locale (Wine takes its language from it)."""
    with tempfile.TemporaryFile() as out:
        subprocess.run(["locale", "-a"], stdout=out, stderr=subprocess.DEVNULL, check=False)
        out.seek(0)
        names = out.read().decode("ascii", "replace").split()
    wanted = unix_locale.lower().replace("-", "")
    return any(n.lower().replace("-", "") == wanted for n in names)


class Display:
    """An Xvfb server: message boxes need a screen, and their icons are read from it."""

    def __init__(self, log_dir, name):
        self._log = open(os.path.join(log_dir, "xvfb-%s.log" % name), "wb")
        read_end, write_end = os.pipe()
        self._proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
             "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=self._log, stderr=self._log,
            stdin=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise RuntimeError("Xvfb did not start, see " + self._log.name)
                number += chunk
        self.name = ":" + number.decode().strip()

    def close(self):
        self._proc.terminate()
        try:
            self._proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self._proc.kill()
            self._proc.wait()
        self._log.close()


class WinePrefix:
    """A prefix in one language and one of the ARCHES, with a wineserver kept warm."""

    def __init__(self, root, language, display, arch="win32"):
        unix_locale, self.codepage = LANGUAGES[language]
        self.language = language
        self.arch = arch
        self.path = os.path.join(root, "prefix-" + language)
        self.drive_c = os.path.join(self.path, "drive_c")
        self._logs = os.path.join(root, "logs-" + language)
        os.makedirs(self.path)
        os.makedirs(self._logs)
        self.env = dict(os.environ)
        self.env.update({
            "WINEPREFIX": self.path,
            "WINEARCH": ARCHES[arch],
            "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": _DLL_OVERRIDES,
            "DISPLAY": display.name,
            "LANG": unix_locale,
            "LC_ALL": unix_locale,
        })
        self._calls = 0
        self._boot = None
        self._holder = None

    # Booting is split in two so that several prefixes can boot at once.
    def start_boot(self):
        # A persistent server started first is the one that wineboot and all
        # later calls use; without it every call pays ~0.6 s for a cold start.
        self._wine(["wineserver", "-p"])
        self._boot = self._spawn(["wineboot", "-i"])

    def finish_boot(self):
        self._boot.wait()
        # Unmanaged windows close at once (managed ones take ~2 s per box);
        # a crashing program ends instead of waiting on a debugger dialog.
        self.import_registry([
            (r"HKEY_CURRENT_USER\Software\Wine\X11 Driver", {"Managed": "N"}),
            (r"HKEY_CURRENT_USER\Software\Wine\WineDbg", {"ShowCrashDialog": 0}),
        ])

    def hold_desktop(self, args):
        """Starts `wine args...`, a program that stays until the end of the run
        so that the desktop process is never ended and restarted in between."""
        self._holder = self._spawn(["wine"] + list(args))

    def close(self):
        self._wine(["wineserver", "-k"])
        if self._holder:
            try:
                self._holder.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self._holder.kill()
                self._holder.wait()

    # --- paths -----------------------------------------------------------
    def unix_path(self, win_path):
        """C:\\a\\b -> <prefix>/drive_c/a/b"""
        if win_path[:2].upper() != "C:":
            raise ValueError("not on drive C: " + win_path)
        parts = [p for p in win_path[2:].split("\\") if p]
        return os.path.join(self.drive_c, *parts)

    def win_path(self, unix_path):
        rel = os.path.relpath(unix_path, self.drive_c)
        if rel.startswith(".."):
            raise ValueError("not inside drive_c: " + unix_path)
        return "C:\\" + ("" if rel == "." else rel.replace("/", "\\"))

    def encode(self, text):
        """A text as the ANSI bytes that programs in this prefix see."""
        return text.encode(self.codepage)

    # --- running -----------------------------------------------------------
    def run(self, args, cwd=None, timeout=120):
        """Runs `wine args...`; returns the exit code of the Unix wine process."""
        proc = self._spawn(["wine"] + list(args), cwd=cwd)
        try:
            return proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            raise

    def output(self, args, cwd=None, timeout=120):
        """Runs `wine args...`; returns its exit code and what it wrote to
        standard output and error, as bytes."""
        proc = self._spawn(["wine"] + list(args), cwd=cwd)
        try:
            code = proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            raise
        with open(proc.log_path, "rb") as f:
            return code, f.read()

    def start(self, args, cwd=None):
        """Starts `wine args...` without waiting; returns the Popen."""
        return self._spawn(["wine"] + list(args), cwd=cwd)

    def import_registry(self, keys, view64=False):
        """Writes keys of the registry through regedit, in the view that the
        programs under test see, or with view64 (wow64 only) in the 64-bit one.

        keys: (key path, {value name: value}) pairs. A str value becomes
        REG_SZ, an int REG_DWORD, ("expand", str) REG_EXPAND_SZ, ("sz", str) a
        REG_SZ that may hold any character; a key path
        that begins with "-" deletes the key.
        """
        if view64 and self.arch != "wow64":
            raise ValueError("a %s prefix has no 64-bit view" % self.arch)
        lines = ["Windows Registry Editor Version 5.00", ""]
        for key, values in keys:
            lines.append("[%s]" % key)
            for name, value in values.items():
                lines.append('"%s"=%s' % (_reg_quote(name), _reg_data(value)))
            lines.append("")
        reg = os.path.join(self.drive_c, "e2e-import-%d.reg" % self._next_call())
        with open(reg, "wb") as f:
            f.write(("\r\n".join(lines) + "\r\n").encode("utf-16"))
        # `wine C:\windows\regedit.exe`, the 64-bit editor, still writes the
        # 32-bit view here; `reg import /reg:64` writes the 64-bit one.
        args = ["reg", "import", self.win_path(reg), "/reg:64"] if view64 else \
            ["regedit", "/s", self.win_path(reg)]
        code = self.run(args)
        os.remove(reg)
        if code != 0:
            raise RuntimeError("%s failed with %d" % (args[0], code))

    def register_product(self, product_code, values, view64=False):
        """Writes the host's uninstall entry, where both programs look it up
        (with view64: where only a 64-bit program would)."""
        self.import_registry([(UNINSTALL_KEY + "\\" + product_code, values)], view64)

    def _next_call(self):
        self._calls += 1
        return self._calls

    def _spawn(self, args, cwd=None):
        if self.arch == "wow64" and args[0] == "wine" and args[1] in _REGISTRY_TOOLS:
            args = ["wine", "C:\\windows\\syswow64\\%s.exe" % args[1]] + list(args[2:])
        program = args[1] if args[0] == "wine" else args[0]
        name = "%04d-%s.log" % (self._next_call(), program.replace("\\", "/").split("/")[-1])
        log = os.path.join(self._logs, name)
        with open(log, "wb") as out:
            proc = subprocess.Popen(args, cwd=cwd, env=self.env, stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=subprocess.STDOUT)
        proc.log_path = log
        return proc

    def _wine(self, args):
        with open(os.path.join(self._logs, "wineserver.log"), "ab") as out:
            subprocess.run(args, env=self.env, stdin=subprocess.DEVNULL, stdout=out,
                           stderr=subprocess.STDOUT, check=False, timeout=120)


def _reg_quote(text):
    return text.replace("\\", "\\\\").replace('"', '\\"')


def _reg_data(value):
    if isinstance(value, bool) or not isinstance(value, (str, int, tuple)):
        raise TypeError(value)
    if isinstance(value, int):
        return "dword:%08x" % value
    if isinstance(value, tuple):
        kind, text = value
        if kind not in ("expand", "sz"):
            raise ValueError(kind)
        # ("sz", text): a REG_SZ written byte for byte, so that it may hold
        # line breaks and quotation marks.
        data = (text + "\0").encode("utf-16-le")
        return ("hex(2):" if kind == "expand" else "hex(1):") + ",".join("%02x" % b for b in data)
    return '"%s"' % _reg_quote(value)


class Session:
    """The prefixes of one run, booted together, each on its own display:
    two prefixes on one screen slow each other's windows down by seconds."""

    def __init__(self, languages, desktop_holder, arch="win32"):
        self.arch = arch
        self.root = tempfile.mkdtemp(prefix="e2e-wine-")
        self.displays = []
        self.prefixes = {}
        started = time.monotonic()
        try:
            for lang in languages:
                self.displays.append(Display(self.root, lang))
                self.prefixes[lang] = WinePrefix(self.root, lang, self.displays[-1], arch)
                self.prefixes[lang].start_boot()
            for prefix in self.prefixes.values():
                prefix.finish_boot()
                prefix.hold_desktop(desktop_holder)
        except BaseException:
            self.close()
            raise
        self.boot_seconds = time.monotonic() - started

    def close(self, keep=False):
        for prefix in self.prefixes.values():
            prefix.close()
        for display in self.displays:
            display.close()
        if not keep:
            shutil.rmtree(self.root, ignore_errors=True)


def new_guid():
    return "{%s}" % str(uuid.uuid4()).upper()
