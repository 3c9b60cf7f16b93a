"""The programs' messages, read from their own message tables (the
messages.toml beside each program's sources, from which the build makes the
string tables of the .exe files):

    AMBREL_STRINGS, CORVENNA_STRINGS   {number: (English, Japanese)}
    CORVENNA_TEXTS                     {name: text}, English on every system
    HELP_JAPANESE                      {name: text}, the Japanese words of /?
"""

import os
import tomllib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(
    __file__)))))


def _table(program):
    with open(os.path.join(ROOT, program, "messages.toml"), "rb") as f:
        return tomllib.load(f)


def _string_table(table):
    return {e["id"]: (e["english"], e["japanese"]) for e in table["string_table"]}


_AMBREL = _table("ambrel")
_CORVENNA = _table("corvenna")

AMBREL_STRINGS = _string_table(_AMBREL)
CORVENNA_STRINGS = _string_table(_CORVENNA)
CORVENNA_TEXTS = dict(_CORVENNA["english"])

# The shared run's Japanese texts (the headings of /?, among others).
HELP_JAPANESE = dict(_table("run")["japanese"])
