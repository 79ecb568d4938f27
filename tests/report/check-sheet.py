#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks a loudness sheet: check-sheet.py SHEET.html [RADAR.json]

The page must parse with every element closed in order, fetch nothing and run nothing; each of its
drawings must render with rsvg-convert; with the JSON line of `radar --json --check` of the same file,
every figure it shows must be that figure as printed, and each verdict the same."""

import html.parser
import json
import os
import re
import struct
import subprocess
import sys
import tempfile

VOID = {"meta", "br", "hr", "img", "input", "link", "col", "wbr"}
# SVG elements that are written self-closed.
SELF_CLOSED = {"line", "rect", "polygon", "path", "ellipse", "circle", "polyline"}


class Sheet(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []
        self.problems = []
        self.figures = {}  # data-figure -> (text, where)
        self.verdicts = []  # data-passed of each verdict row
        self.overall = None
        self._figure = None
        self._text = ""
        self._where = None

    def handle_starttag(self, tag, attrs):
        attributes = dict(attrs)
        for name, value in attrs:
            if name in ("src", "href", "srcset", "action") or name.startswith("on"):
                self.problems.append(f"<{tag} {name}=...> reaches outside the page or runs something")
            if value and "url(" in value and not re.fullmatch(r"url\(#[\w-]+\)", value):
                self.problems.append(f"<{tag} {name}> points outside: {value}")
        if tag in ("script", "iframe", "object", "embed", "link", "img", "base"):
            self.problems.append(f"<{tag}> in a self-contained page")
        if tag == "tr" and "data-passed" in attributes:
            self.verdicts.append(attributes["data-passed"])
        if tag == "p" and "data-passed" in attributes:
            self.overall = attributes["data-passed"]
        if "data-figure" in attributes:
            self._figure = attributes["data-figure"]
            self._text = ""
        elif tag == "td" and attributes.get("class") == "at" and self._where is not None:
            self._text = ""
        if tag not in VOID:
            self.stack.append(tag)

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag not in VOID:
            if tag not in SELF_CLOSED:
                self.problems.append(f"<{tag}/> is no element that closes itself")
            self.stack.pop()

    def handle_endtag(self, tag):
        if tag in VOID:
            self.problems.append(f"</{tag}> closes a void element")
            return
        if not self.stack or self.stack[-1] != tag:
            self.problems.append(f"</{tag}> closes <{self.stack[-1] if self.stack else 'nothing'}>")
            return
        self.stack.pop()
        if tag == "td" and self._figure is not None:
            self._where = (self._figure, self._text.strip())
            self.figures[self._figure] = (self._text.strip(), "")
            self._figure = None
            self._text = ""
        elif tag == "td" and self._where is not None:
            key, text = self._where
            self.figures[key] = (text, self._text.strip())
            self._where = None

    def handle_data(self, data):
        self._text += data
        if self.stack and self.stack[-1] == "style" and ("url(" in data or "@import" in data):
            self.problems.append("the style sheet loads something")


def float32(value):
    return struct.unpack("f", struct.pack("f", value))[0]


def printed(value, decimals):
    text = f"{float32(value):.{decimals}f}"
    return text[1:] if re.fullmatch(r"-0\.0*", text) else text


def length_text(seconds):
    millis = int(seconds * 1000 + 0.5)
    whole = millis // 1000
    if whole < 3600:
        return f"{whole // 60:02d}:{whole % 60:02d}.{millis % 1000:03d}"
    return f"{whole // 3600}:{whole // 60 % 60:02d}:{whole % 60:02d}.{millis % 1000:03d}"


def check_figure(key, text, expected, problems):
    if expected is None:
        if text != "—":
            problems.append(f"{key}: shows {text!r} where the JSON has none")
        return
    if text.startswith("≤ −100 "):
        if expected > -100:
            problems.append(f"{key}: shows the floor for {expected}")
        return
    number = text.split(" ")[0]
    decimals = len(number.split(".")[1]) if "." in number else 0
    if decimals < 1 or number != printed(expected, decimals):
        problems.append(f"{key}: shows {number!r}, the JSON's {expected} prints as {printed(expected, max(decimals, 1))!r}")


def compare(sheet, record, problems):
    ebu = record["ebu"]
    expected = {f"ebu.{k}": ebu[k] for k in ("integrated", "range", "momentaryMax", "shortTermMax", "truePeak", "samplePeak")}
    for channel in ebu["channels"]:
        expected[f"channels.{channel['label']}.truePeak"] = channel["truePeak"]
        expected[f"channels.{channel['label']}.samplePeak"] = channel["samplePeak"]
    for k in ("integrated", "range", "momentary"):
        expected[f"radar.{k}"] = record[k]
    if set(sheet.figures) != set(expected):
        problems.append(f"figures {sorted(sheet.figures)} are not the JSON's {sorted(expected)}")
    for key, value in expected.items():
        if key in sheet.figures:
            check_figure(key, sheet.figures[key][0], value, problems)
    for key, at in (("ebu.momentaryMax", "momentaryMaxAt"), ("ebu.shortTermMax", "shortTermMaxAt")):
        where = sheet.figures.get(key, ("", ""))[1]
        want = "" if ebu[at] is None else "起于 " + length_text(ebu[at])
        if where != want:
            problems.append(f"{key}: placed {where!r}, the JSON says {want!r}")
    if ebu.get("truePeakAt") is not None:
        where = sheet.figures.get("ebu.truePeak", ("", ""))[1]
        if not where.startswith("位于 " + length_text(ebu["truePeakAt"])):
            problems.append(f"ebu.truePeak: placed {where!r}, the JSON says {ebu['truePeakAt']}")
    check = record["check"]
    if sheet.overall != ("true" if check["passed"] else "false"):
        problems.append(f"the sheet's verdict {sheet.overall} is not the JSON's {check['passed']}")
    wanted = ["true" if c["passed"] else "false" for c in check["criteria"]]
    if sheet.verdicts != wanted:
        problems.append(f"the criteria's verdicts {sheet.verdicts} are not the JSON's {wanted}")


def render(document, problems):
    drawings = re.findall(r"<svg\b.*?</svg>", document, flags=re.S)
    if not drawings:
        problems.append("no drawing in the page")
    with tempfile.TemporaryDirectory() as folder:
        for i, drawing in enumerate(drawings):
            source = os.path.join(folder, f"{i}.svg")
            target = os.path.join(folder, f"{i}.png")
            with open(source, "w", encoding="utf-8") as out:
                out.write(drawing)
            run = subprocess.run(["rsvg-convert", "-o", target, source], capture_output=True, text=True)
            if run.returncode != 0 or os.path.getsize(target) == 0:
                problems.append(f"drawing {i} does not render: {run.stderr.strip()}")
    return len(drawings)


def main():
    with open(sys.argv[1], encoding="utf-8") as page:  # strict: the page must be UTF-8
        document = page.read()
    problems = []
    if not document.startswith("<!DOCTYPE html>\n"):
        problems.append("the page does not open with its doctype")
    sheet = Sheet()
    sheet.feed(document)
    sheet.close()
    problems += sheet.problems
    if sheet.stack:
        problems.append(f"elements left open: {sheet.stack}")
    drawings = render(document, problems)
    if len(sys.argv) > 2:
        with open(sys.argv[2], encoding="utf-8") as line:
            compare(sheet, json.loads(line.read()), problems)
    for problem in problems:
        print(problem, file=sys.stderr)
    if not problems:
        print(f"ok: {len(sheet.figures)} figures, {len(sheet.verdicts)} verdicts, {drawings} drawings")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
