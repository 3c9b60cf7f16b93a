#!/usr/bin/env python3
"""Every run report a test wrote fits docs/run-report.schema.json.

  check_run_reports.py --run TEST_PROGRAM   runs the unit tests with
      TARNWICK_REPORT_DIR set and validates every report they wrote
  check_run_reports.py FILE...              validates the files given

The end-to-end tests import validate_report for the reports of the real
programs."""

import json
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SCHEMA_PATH = os.path.join(ROOT, "docs", "run-report.schema.json")


def strict_json(data):
    def no_constant(name):
        raise ValueError("not JSON: " + name)
    return json.loads(data.decode("utf-8", errors="strict"), parse_constant=no_constant)


def type_fits(value, kind):
    if kind == "null":
        return value is None
    if kind == "integer":
        return isinstance(value, int) and not isinstance(value, bool)
    kinds = {"object": dict, "array": list, "string": str, "boolean": bool}
    return isinstance(value, kinds[kind])


# The part of JSON Schema the schema uses.
def validate(value, schema, where="$"):
    kinds = schema.get("type")
    if kinds:
        kinds = kinds if isinstance(kinds, list) else [kinds]
        assert any(type_fits(value, k) for k in kinds), (where, kinds, value)
    if value is None:
        return
    if "enum" in schema:
        assert value in schema["enum"], (where, value)
    if "minimum" in schema and isinstance(value, int):
        assert value >= schema["minimum"], where
    if "pattern" in schema and isinstance(value, str):
        assert re.search(schema["pattern"], value), (where, value)
    if isinstance(value, dict):
        for name in schema.get("required", []):
            assert name in value, (where, name)
        for name, item in value.items():
            if name in schema.get("properties", {}):
                validate(item, schema["properties"][name], where + "." + name)
            else:
                assert schema.get("additionalProperties", True), (where, name)
    if isinstance(value, list) and "items" in schema:
        for i, item in enumerate(value):
            validate(item, schema["items"], "%s[%d]" % (where, i))


def load_schema():
    with open(SCHEMA_PATH, encoding="utf-8") as f:
        return json.load(f)


def validate_report(data, schema=None):
    """The report's bytes: strict UTF-8 JSON that fits the schema."""
    report = strict_json(data)
    validate(report, schema or load_schema())
    return report


def main():
    schema = load_schema()
    if len(sys.argv) == 3 and sys.argv[1] == "--run":
        with tempfile.TemporaryDirectory() as folder:
            env = dict(os.environ, TARNWICK_REPORT_DIR=folder)
            subprocess.run([sys.argv[2], "--gtest_brief=1"], env=env, check=True,
                           stdout=subprocess.DEVNULL)
            files = sorted(os.path.join(folder, name) for name in os.listdir(folder))
            assert files, "the tests wrote no report"
            for path in files:
                with open(path, "rb") as f:
                    validate_report(f.read(), schema)
            print("%d reports fit the schema" % len(files))
        return
    for path in sys.argv[1:]:
        with open(path, "rb") as f:
            validate_report(f.read(), schema)


if __name__ == "__main__":
    main()
