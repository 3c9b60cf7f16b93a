#!/usr/bin/env python3
"""packcheck's --json and --sarif over every fixture, without and with a
Japanese host: the JSON is strict UTF-8, fits docs/packcheck-json.schema.json,
and the SARIF log has the shape SARIF 2.1.0 requires."""

import json
import os
import re
import subprocess
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
FIXTURES = os.path.join(ROOT, "tests", "packcheck", "fixtures")
HOSTS = [[], ["--host", "version=3.2.1,feature=Full,locale=1041"]]


def strict_json(data):
    def no_constant(name):
        raise ValueError("not JSON: " + name)
    return json.loads(data.decode("utf-8", errors="strict"), parse_constant=no_constant)


# The part of JSON Schema the schema uses.
def validate(value, schema, where="$"):
    kinds = {"object": dict, "array": list, "string": str, "boolean": bool}
    kind = schema.get("type")
    if kind == "integer":
        assert isinstance(value, int) and not isinstance(value, bool), where
    elif kind:
        assert isinstance(value, kinds[kind]), (where, kind)
    if "enum" in schema:
        assert value in schema["enum"], (where, value)
    if "const" in schema:
        assert value == schema["const"], (where, value)
    if "minimum" in schema:
        assert value >= schema["minimum"], where
    if kind == "object":
        for name in schema.get("required", []):
            assert name in value, (where, name)
        for name, item in value.items():
            if name in schema.get("properties", {}):
                validate(item, schema["properties"][name], where + "." + name)
            else:
                assert schema.get("additionalProperties", True), (where, name)
    if kind == "array" and "items" in schema:
        for i, item in enumerate(value):
            validate(item, schema["items"], "%s[%d]" % (where, i))


# The anchors GitHub gives the guide's headings.
def guide_anchors():
    anchors = set()
    with open(os.path.join(ROOT, "docs", "authors-guide.md"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("#"):
                heading = line.lstrip("#").strip().lower().replace(" ", "-")
                anchors.add("".join(c for c in heading if c.isalnum() or c in "-_"))
    return anchors


# RFC 3986: what JSON Schema's "uri" (absolute, with a scheme) and
# "uri-reference" formats ask of a text.
URI_CHARACTERS = re.compile(r"^([A-Za-z0-9\-._~:/?#\[\]@!$&'()*+,;=]|%[0-9A-Fa-f]{2})*$")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.\-]*:")
# The SARIF 2.1.0 schema's properties of those formats.
ABSOLUTE_URIS = ("$schema", "helpUri", "informationUri", "downloadUri")


def check_uri_formats(value, where):
    if isinstance(value, dict):
        for name, item in value.items():
            if name in ABSOLUTE_URIS:
                assert URI_CHARACTERS.match(item) and SCHEME.match(item), (where, name, item)
            elif name == "uri":
                assert URI_CHARACTERS.match(item), (where, name, item)
                # A first segment with a colon would read as a scheme.
                first = item.split("/")[0]
                assert ":" not in first or SCHEME.match(item), (where, item)
            check_uri_formats(item, where)
    elif isinstance(value, list):
        for item in value:
            check_uri_formats(item, where)


def check_sarif(log, where, anchors):
    check_uri_formats(log, where)
    assert log["version"] == "2.1.0" and log["$schema"], where
    for run in log["runs"]:
        assert isinstance(run["tool"]["driver"]["name"], str), where
        rules = {rule["id"] for rule in run["tool"]["driver"].get("rules", [])}
        for rule in run["tool"]["driver"].get("rules", []):
            assert rule["shortDescription"]["text"], (where, rule["id"])
            assert rule["defaultConfiguration"]["level"] in ("error", "warning", "note"), where
            # The guide's section, which has no absolute address, in the
            # rule's help and its property bag.
            section = rule["properties"]["guideSection"]
            guide, anchor = section.split("#")
            assert guide == "docs/authors-guide.md" and anchor in anchors, (where, section)
            assert section in rule["help"]["text"] and section in rule["help"]["markdown"], where
        for result in run["results"]:
            assert result["ruleId"] in rules, where
            assert result["level"] in ("error", "warning", "note"), where
            assert isinstance(result["message"]["text"], str), where
            for location in result["locations"]:
                physical = location["physicalLocation"]
                assert isinstance(physical["artifactLocation"]["uri"], str), where
                if "region" in physical:
                    assert physical["region"]["startLine"] >= 1, where


def run(packcheck, args):
    done = subprocess.run([packcheck] + args, stdout=subprocess.PIPE, check=False)
    assert done.returncode in (0, 1, 2), (args, done.returncode)
    return done.stdout, done.returncode


def main():
    packcheck = sys.argv[1]
    with open(os.path.join(ROOT, "docs", "packcheck-json.schema.json"), encoding="utf-8") as f:
        schema = json.load(f)
    anchors = guide_anchors()
    checked = 0
    for name in sorted(os.listdir(FIXTURES)):
        folder = os.path.join(FIXTURES, name)
        for host in HOSTS:
            where = "%s %s" % (name, " ".join(host))
            out, status = run(packcheck, ["--json"] + host + [folder])
            report = strict_json(out)
            validate(report, schema)
            assert report["status"] == status, where
            out, status = run(packcheck, ["--sarif"] + host + [folder])
            log = strict_json(out)
            check_sarif(log, where, anchors)
            assert len(log["runs"][0]["results"]) == len(report["findings"]) + len(
                report["predictions"]), where
            checked += 1
    print("%d fixtures, %d runs each of --json and --sarif" % (len(os.listdir(FIXTURES)), checked))


if __name__ == "__main__":
    main()
