"""scripts/example.sh names an example that does not exist before building.

Usage: example_script_test.py VELOR_PROGRAM SOURCE_DIR
A missing command file ends the script at once with status 2 and the
bundled examples listed (nothing is built), whether named from the top of
the source tree or from another directory.
"""
import os
import subprocess
import sys
import tempfile

program, source = sys.argv[1], sys.argv[2]
script = os.path.join(source, "scripts", "example.sh")
failures = []


def check(what, ok, detail=""):
    print(("ok    " if ok else "FAIL  ") + what + ("" if ok else "  " + detail))
    if not ok:
        failures.append(what)


with tempfile.TemporaryDirectory() as elsewhere:
    for where, name in ((source, "examples/no_such_job.dat"), (elsewhere, "no_such_job.dat")):
        done = subprocess.run([script, name], cwd=where, capture_output=True, text=True, timeout=30)
        check("a missing example from %s ends with status 2" % ("the source tree" if where == source else
                                                                "another directory"),
              done.returncode == 2, "status %d: %s" % (done.returncode, done.stdout + done.stderr))
        check("the message names it and the bundled examples",
              ("no command file " + name) in done.stderr and "examples/cantilever.dat" in done.stderr,
              done.stderr)

if failures:
    print("%d failed" % len(failures))
    sys.exit(1)
