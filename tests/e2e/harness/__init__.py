"""End-to-end harness: the programs under test run in throw-away Wine prefixes."""

from .project import PROJECT_VERSION, exit_codes, switch_forms
from .programs import Box, Recording, Report, Run, Tools, parse_report, write_ini
from .wine import LANGUAGES, Session, WinePrefix, locale_available, new_guid
from .suite import (close_session, default_tool_paths, open_session, parse_tool_paths,
                    run_tests, start_suite)
from .base import CaseFolder, PrefixTest
from .strings import AMBREL_STRINGS, CORVENNA_STRINGS, CORVENNA_TEXTS
from .kills import file_size, kill_when, write_big_file
from .file_lock import FileLock
from .result_line import ResultLine, parse_result_line, result_lines
from .trees import read_tree, write_tree
