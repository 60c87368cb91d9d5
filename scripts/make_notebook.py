#!/usr/bin/env python3
"""Builds docs/tutorial.ipynb from docs/tutorial.md.

The prose becomes markdown cells; every command file of the tutorial becomes
a code cell for the VELOR kernel, with the keys a shell line pipes into it
added after its `plot` line; shell lines are left out (the kernel is the
shell).  Each command file ends with `stop`, so every cell is a run of its
own, as in the tutorial.  The expected print-file excerpts stay in the prose
that reads them and are kept in the cell's metadata ("velor_expect"), so
that a test can check that the cell shows them.

  make_notebook.py            writes docs/tutorial.ipynb
  make_notebook.py --check    exits 1 when docs/tutorial.ipynb is not what it would write
"""
import json
import os
import re
import sys

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
source = os.path.join(top, "docs", "tutorial.md")
target = os.path.join(top, "docs", "tutorial.ipynb")

MARK = re.compile(r"^<!-- (\w+)(?:: (.*?))? -->$")
FENCE = re.compile(r"^```")

INTRO = ("*This notebook is the tutorial `docs/tutorial.md` for the VELOR kernel "
         "(`scripts/kernel.sh install`, then choose the kernel \"VELOR\"). Each command file "
         "of the tutorial is a cell: run the cells in order. A cell ends with `stop`, so each "
         "one is a run of its own, as in the tutorial; its reports from the print file are "
         "shown under the command window's lines, and the picture of the plot view inline.*")


def blocks(lines):
    """Yields ("prose", text), ("file"|"run"|"expect"|..., argument, body)."""
    prose, i = [], 0
    while i < len(lines):
        m = MARK.match(lines[i])
        if m and i + 1 < len(lines) and FENCE.match(lines[i + 1]):
            if prose:
                yield ("prose", None, prose)
                prose = []
            j = i + 2
            body = []
            while j < len(lines) and not FENCE.match(lines[j]):
                body.append(lines[j])
                j += 1
            yield (m.group(1), m.group(2), body)
            i = j + 1
            continue
        prose.append(lines[i])
        i += 1
    if prose:
        yield ("prose", None, prose)


def keys_of(run_lines):
    """The keys a `printf '...' | velor` line pipes in, without the start-up answer."""
    for line in run_lines:
        m = re.search(r"printf '([^']*)' \|", line)
        if m:
            keys = m.group(1).split("\\n")
            if keys and keys[-1] == "":
                keys.pop()
            return keys[1:] if keys and keys[0] == "" else keys
    return []


def markdown(text_lines):
    text = "\n".join(text_lines).strip("\n")
    return {"cell_type": "markdown", "metadata": {}, "source": text}


def build():
    lines = open(source, encoding="utf-8").read().split("\n")
    cells = []
    files = {}
    current = None  # the code cell the expectations that follow belong to
    for kind, arg, body in blocks(lines):
        if kind == "prose":
            if any(l.strip() for l in body):
                cells.append(markdown(body))
        elif kind == "file":
            files[arg] = body
            cells.append(markdown(["```text"] + body + ["```"]))
            cells[-1]["metadata"]["velor_file"] = arg
        elif kind == "run":
            # The command file the line runs, with the plot keys it pipes in.
            joined = " ".join(body)
            derived = re.search(r"sed 's/\^stop\$/(.*?)\\n(stop)/' (\S+) >(\S+)", joined)
            if derived and derived.group(3) in files:
                content = files[derived.group(3)]
                at = content.index("stop")
                files[derived.group(4)] = content[:at] + [derived.group(1)] + keys_of(body) + content[at:]
            for name, content in files.items():
                if re.search(r"\bvelor %s\b" % re.escape(name), joined):
                    current = {"cell_type": "code", "execution_count": None,
                               "metadata": {"velor_expect": []}, "outputs": [],
                               "source": "\n".join(content)}
                    cells.append(current)
                    break
        elif kind == "expect" and arg and arg.endswith(".prt") and current is not None:
            current["metadata"]["velor_expect"].append(body)
            # The prose around it reads it ("... the print file shows:").
            cells.append(markdown(["```text"] + body + ["```"]))
        elif kind in ("sketch", "expect", "picture"):
            if kind == "sketch":
                cells.append(markdown(["```text"] + body + ["```"]))
    # The listing of each command file is the code cell itself.
    cells = [c for c in cells if "velor_file" not in c["metadata"]]
    title = cells[0]
    cells = [title, markdown([INTRO])] + cells[1:]
    return {
        "cells": cells,
        "metadata": {
            "kernelspec": {"name": "velor", "display_name": "VELOR", "language": "velor"},
            "language_info": {"name": "velor", "file_extension": ".dat", "mimetype": "text/x-velor"},
        },
        "nbformat": 4,
        "nbformat_minor": 5,
    }


def text(nb):
    for i, cell in enumerate(nb["cells"]):
        cell["id"] = "cell-%02d" % i
    return json.dumps(nb, indent=1, ensure_ascii=False) + "\n"


if __name__ == "__main__":
    wanted = text(build())
    if sys.argv[1:] == ["--check"]:
        have = open(target, encoding="utf-8").read() if os.path.exists(target) else ""
        if have != wanted:
            print("docs/tutorial.ipynb is not what scripts/make_notebook.py writes from docs/tutorial.md: "
                  "run scripts/make_notebook.py", file=sys.stderr)
            sys.exit(1)
    else:
        open(target, "w", encoding="utf-8").write(wanted)
