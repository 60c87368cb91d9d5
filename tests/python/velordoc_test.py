"""VELORdoc started beside a VELOR.HLP that is no help file says so.

Usage: velordoc_test.py VELOR_PROGRAM SOURCE_DIR (velordoc is beside velor)
An empty file, the help source under the help file's name and random bytes
each end VELORdoc at once with status 1 and a message naming the file,
instead of an empty topic list; the help file of the build opens.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

program, source = sys.argv[1], sys.argv[2]
velordoc = os.path.join(os.path.dirname(os.path.abspath(program)), "velordoc")
failures = []


def check(what, ok, detail=""):
    print(("ok    " if ok else "FAIL  ") + what + ("" if ok else "  " + detail))
    if not ok:
        failures.append(what)


def run_in(folder):
    return subprocess.run([velordoc, "--headless"], cwd=folder, input="Q\n", capture_output=True,
                          text=True, timeout=30)


random.seed(7)
cases = [
    ("an empty VELOR.HLP", b""),
    ("the help source under the name VELOR.HLP",
     open(os.path.join(source, "help", "velor_help.txt"), "rb").read()),
    ("random bytes under the name VELOR.HLP", bytes(random.randrange(256) for _ in range(6000))),
]
for what, data in cases:
    with tempfile.TemporaryDirectory() as folder:
        open(os.path.join(folder, "VELOR.HLP"), "wb").write(data)
        done = run_in(folder)
        check(what + " ends VELORdoc with status 1", done.returncode == 1, "status %d" % done.returncode)
        check(what + " is named as no help file",
              "VELOR.HLP holds no help topics: VELOR.HLP is not a help file" in done.stdout, done.stdout)

with tempfile.TemporaryDirectory() as folder:
    shutil.copy(os.path.join(os.path.dirname(os.path.abspath(program)), "velor.hlp"),
                os.path.join(folder, "VELOR.HLP"))
    done = run_in(folder)
    check("the help file of the build opens", done.returncode == 0 and "VELORdoc version" in done.stdout,
          done.stdout + done.stderr)

if failures:
    print("%d failed" % len(failures))
    sys.exit(1)
