"""The result line read as the author's guide gives its grammar:

    line    = "Result: exit=" number " name=" name " restart=" ("yes" | "no")
              [" changes=" number] " cause=" quoted
    quoted  = '"' { plain | '\\"' | '\\\\' | '\\x' hex hex } '"'
    plain   = any character but '"', '\\' and the control characters

A result line starts a line (on standard output; in a log, after the time
and the process id) and ends with the quotation mark that closes the cause.
The text is read in characters: standard output in the ANSI code page, the
log in UTF-8.
"""

import re
from typing import NamedTuple, Optional

_HEAD = re.compile(r'Result: exit=(-?\d+) name=([A-Za-z]+) restart=(yes|no)'
                   r'(?: changes=(\d+))? cause="')
# Every line of a log file: the time, the process id, the text.
_LOG_LINE = re.compile(r"^\d\d:\d\d:\d\d\.\d{3}  \[\d+\] (.*)$")


class ResultLine(NamedTuple):
    exit_code: int
    name: str
    restart: bool
    changes: Optional[int]
    cause: str  # unescaped


def parse_result_line(line):
    """The line as a ResultLine, or None where it does not follow the grammar."""
    head = _HEAD.match(line)
    if not head:
        return None
    cause, at = [], head.end()
    while at < len(line):
        ch = line[at]
        if ch == '"':
            if at + 1 != len(line):
                return None  # the line ends with the quotation mark
            exit_code, name, restart, changes = head.groups()
            return ResultLine(int(exit_code), name, restart == "yes",
                              None if changes is None else int(changes), "".join(cause))
        if ord(ch) < 0x20 or ord(ch) == 0x7F:
            return None
        if ch != "\\":
            cause.append(ch)
            at += 1
        elif line[at + 1:at + 2] in ('"', "\\"):
            cause.append(line[at + 1])
            at += 2
        elif re.fullmatch(r"x[0-9A-F]{2}", line[at + 1:at + 4]):
            cause.append(chr(int(line[at + 2:at + 4], 16)))
            at += 4
        else:
            return None
    return None


def result_lines(text, log=False):
    """Every line of `text` that starts with "Result:" (in a log: after the
    time and the process id), parsed; a line that starts so but does not
    follow the grammar gives None."""
    found = []
    for line in re.split(r"\r\n|\r|\n", text):
        if log:
            match = _LOG_LINE.match(line)
            if not match:
                continue
            line = match.group(1)
        if line.startswith("Result:"):
            found.append(parse_result_line(line))
    return found
