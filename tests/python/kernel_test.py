"""The VELOR kernel driven by nbclient, as a notebook server would drive it.

Usage: kernel_test.py VELOR_PROGRAM SOURCE_DIR
Checks: a cell that prints a matrix, a cell that solves and plots (an inline
PNG appears), a later cell that sees the earlier state, a failing cell marked
as an error, a warning that leaves the cell successful, and the tutorial
notebook executed as written.
"""
import os
import re
import subprocess
import sys
import tempfile

try:
    import nbformat
    from nbclient import NotebookClient
    from nbclient.exceptions import CellExecutionError
    import ipykernel  # noqa: F401  (the kernel runs on it)
except ImportError as missing:
    print("skipped: %s (Debian: python3-nbclient python3-ipykernel)" % missing)
    sys.exit(77)

program, source = sys.argv[1], sys.argv[2]
failures = []


def check(what, ok):
    print(("ok    " if ok else "FAIL  ") + what)
    if not ok:
        failures.append(what)


PROMPT = re.compile(r"^<[^>]*>\s?")


def in_order(wanted, lines):
    """True when the wanted lines appear in lines in that order."""
    at = 0
    for w in wanted:
        while at < len(lines) and lines[at] != w:
            at += 1
        if at == len(lines):
            return False
        at += 1
    return True


def text_of(cell):
    return "".join(o.get("text", "") for o in cell.outputs if o.output_type == "stream")


def run(cells, folder, allow_errors=True):
    nb = nbformat.v4.new_notebook()
    nb.cells = [nbformat.v4.new_code_cell(c) for c in cells]
    nb.metadata["kernelspec"] = {"name": "velor", "display_name": "VELOR", "language": "velor"}
    NotebookClient(nb, timeout=60, kernel_name="velor", allow_errors=allow_errors,
                   resources={"metadata": {"path": folder}}).execute()
    return nb


with tempfile.TemporaryDirectory() as jupyter_path, tempfile.TemporaryDirectory() as work:
    subprocess.run([os.path.join(source, "scripts", "kernel.sh"), "kernelspec", jupyter_path, program],
                   check=True, stdout=subprocess.DEVNULL)
    os.environ["JUPYTER_PATH"] = jupyter_path

    cantilever = open(os.path.join(source, "examples", "cantilever.dat")).read()
    model = "\n".join(l for l in cantilever.splitlines() if l.strip().lower() != "stop")
    nb = run([
        "define A (2,2)\nread A\n 1.0 2.0\n 3.0 4.0\nprint A",
        model,
        "plot U\nX\nU\nW\nQ",
        "print A",
        "print NOSUCH",
        "transpose A B\nprint B",
        "nodepoint 7 9.0 0.0\nf 8 0.0 -5.0\nsetdof\nfemassembly/P K\nsetbc U F",
    ], work)
    a, solved, plotted, later, failing, after, warned = nb.cells

    check("a cell prints a matrix", "1.000000 2.000000" in text_of(a) and "3.000000 4.000000" in text_of(a))
    check("a solving cell shows the report of the print file",
          "femsolve" in text_of(solved).lower() and any(o.output_type == "stream" for o in solved.outputs))
    pngs = [o for o in plotted.outputs if o.output_type == "display_data" and "image/png" in o.data]
    check("the plot cell shows its picture inline", len(pngs) == 1)
    check("the picture is a PNG", bool(pngs) and pngs[0].data["image/png"].startswith("iVBOR"))
    check("a later cell sees the earlier state", "1.000000 2.000000" in text_of(later))
    errors = [o for o in failing.outputs if o.output_type == "error"]
    check("a failing cell is marked as an error", len(errors) == 1 and "error 82" in errors[0].evalue)
    check("the cell after a failing one runs", "2.000000 4.000000" in text_of(after))
    check("an ordinary cell is not marked as an error",
          not any(o.output_type == "error" for c in (a, solved, plotted, later, after) for o in c.outputs))

    warnings = "".join(o.text for o in warned.outputs if o.output_type == "stream" and o.name == "stderr")
    check("a warning is shown", "warning" in warnings and "116" in warnings)
    check("a cell with a warning succeeds", not any(o.output_type == "error" for o in warned.outputs))

    # A view or menu left open takes only keys: a command line met there is
    # held back and named, never eaten as its first letter; an error menu
    # left open at the end of a cell takes the next cell's command as it is.
    with tempfile.TemporaryDirectory() as keys:
        nb = run([
            "define A (2,2) 5.0\nhelp",
            "print A\ndefine C (1,1) 2.0",
            "<Esc>",
            "print A\nprint C",
            "autopause\nprint A",
            "<Enter>\nprint A",
            "print NOSUCH",
            "print A",
        ], keys)
        helped, held, escaped, after_help, paused, resumed, menu_left, after_menu = nb.cells
        check("a cell that leaves the help viewer open says that it waits for a key",
              "waits for a key" in text_of(helped) and not any(o.output_type == "error" for o in helped.outputs))
        held_errors = [o for o in held.outputs if o.output_type == "error"]
        check("a command line at an open view fails the cell and is named",
              len(held_errors) == 1 and "'print A' is no key" in held_errors[0].evalue
              and "<Esc>" in held_errors[0].evalue)
        check("nothing of the held cell ran", "5.000000" not in text_of(held))
        check("after <Esc> the commands run, and the held lines were not run",
              "5.000000 5.000000" in text_of(after_help) and "error 82" in "".join(
                  o.evalue for o in after_help.outputs if o.output_type == "error"))
        paused_errors = [o for o in paused.outputs if o.output_type == "error"]
        check("a command line at the autopause menu is held back",
              len(paused_errors) == 1 and "'print A' is no key" in paused_errors[0].evalue)
        check("<Enter> leaves the autopause menu and the cell goes on", "5.000000 5.000000" in text_of(resumed))
        check("an error menu left open is no wait for a key", "waits for a key" not in text_of(menu_left))
        check("the cell after an open error menu runs its command", "5.000000 5.000000" in text_of(after_menu)
              and not any(o.output_type == "error" for o in after_menu.outputs))

    # A stop inside a cell ends the session there: the lines after it fail
    # the cell, named by their count; a cell that ends with stop succeeds.
    with tempfile.TemporaryDirectory() as stopped:
        nb = run(["define A (2,2) 5.0\nstop\nprint A\ndefine B (1,1) 1.0", "print A", "stop\n\n"], stopped)
        early, fresh, last = nb.cells
        early_errors = [o.evalue for o in early.outputs if o.output_type == "error"]
        check("lines after a stop fail the cell and are counted",
              len(early_errors) == 1 and "2 lines after it were not run" in early_errors[0])
        check("the next cell starts a new session", "error 82" in "".join(
            o.evalue for o in fresh.outputs if o.output_type == "error"))
        check("a stop after a cell that failed succeeds (that cell told the error)",
              not any(o.output_type == "error" for o in last.outputs)
              and "the VELOR session ended; the next cell" in text_of(last))

    # The print file's text is UTF-8 (the marker of a companion is U+2584);
    # after newfiles the reports come from the new print file.
    with tempfile.TemporaryDirectory() as logs:
        nb = run(["define K (2,2)\nread K\n 1 1 4.0 1.0\n 2 1 1.0 3.0\ndecomposition K\ncensus",
                  "newfiles part2.prt\nprint K", "print K"], logs)
        census, moved, later_log = nb.cells
        shown = text_of(census)
        check("a companion's name is shown as the print file has it, once",
              shown.count("K\u2584(2,2)") == 1 and "\u0393" not in shown)
        check("the report of the cell that moves the log to a new print file is shown",
              "4.000000 1.000000" in text_of(moved))
        check("later reports come from the new print file", "4.000000 1.000000" in text_of(later_log))

    # A session that ended between cells (killed from outside) is not
    # replaced unseen.
    with tempfile.TemporaryDirectory() as killed:
        import asyncio
        import signal
        nb = nbformat.v4.new_notebook()
        nb.cells = [nbformat.v4.new_code_cell("define A (2,2) 5.0"), nbformat.v4.new_code_cell("print A")]
        client = NotebookClient(nb, timeout=60, kernel_name="velor", allow_errors=True,
                                resources={"metadata": {"path": killed}})

        def children(pid):
            found = []
            for task in os.listdir("/proc/%d/task" % pid):
                with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                    found += [int(c) for c in f.read().split()]
            return found

        async def kill_between():
            async with client.async_setup_kernel():
                await client.async_execute_cell(nb.cells[0], 0)
                for child in children(client.km.provisioner.process.pid):
                    os.kill(child, signal.SIGKILL)  # the session this notebook's kernel started
                await asyncio.sleep(0.5)
                await client.async_execute_cell(nb.cells[1], 1)

        asyncio.run(kill_between())
        told = "".join(o.text for o in nb.cells[1].outputs if o.output_type == "stream" and o.name == "stderr")
        check("a session killed between cells is told when the next cell starts a new one",
              "the VELOR session had ended (exit status -9); a new one starts" in told)

    # An interrupted cell tells what it did not send.
    with tempfile.TemporaryDirectory() as slow:
        import asyncio
        nb = nbformat.v4.new_notebook()
        nb.cells = [nbformat.v4.new_code_cell("dosoperations\nD\nsleep 30\nE\nprint A")]
        client = NotebookClient(nb, timeout=60, kernel_name="velor", allow_errors=True,
                                resources={"metadata": {"path": slow}})

        async def interrupted():
            async with client.async_setup_kernel():
                cell = asyncio.ensure_future(client.async_execute_cell(nb.cells[0], 0))
                await asyncio.sleep(2)
                await client.km.interrupt_kernel()
                await cell

        asyncio.run(interrupted())
        told = "".join(o.text for o in nb.cells[0].outputs if o.output_type == "stream" and o.name == "stderr")
        check("an interrupted cell says how many of its lines were not sent",
              "(interrupted: 2 lines of the cell were not sent)" in told)

    # A cell that fails stops a notebook run that does not allow errors.
    try:
        run(["print NOSUCH"], work, allow_errors=False)
        check("a failing cell stops a strict notebook run", False)
    except CellExecutionError:
        check("a failing cell stops a strict notebook run", True)

    tutorial = os.path.join(source, "docs", "tutorial.ipynb")
    check("the tutorial notebook is what scripts/make_notebook.py makes of docs/tutorial.md",
          subprocess.run([sys.executable, os.path.join(source, "scripts", "make_notebook.py"), "--check"]
                         ).returncode == 0)
    with tempfile.TemporaryDirectory() as tut:
        nb = nbformat.read(tutorial, as_version=4)
        NotebookClient(nb, timeout=60, kernel_name="velor",
                       resources={"metadata": {"path": tut}}).execute()
        code = [c for c in nb.cells if c.cell_type == "code"]
        for n, cell in enumerate(code, 1):
            shown = [PROMPT.sub("", l).strip() for l in text_of(cell).splitlines()]
            for block in cell.metadata.get("velor_expect", []):
                wanted = [l.strip() for l in block if l.strip() != "..."]
                check("tutorial cell %d shows %r .. %r" % (n, wanted[0], wanted[-1]),
                      in_order(wanted, shown))
        plotted = [o for c in code for o in c.outputs
                   if o.output_type == "display_data" and "image/png" in o.data]
        check("the tutorial's picture is shown inline", len(plotted) == 1)

if failures:
    print("%d failed" % len(failures))
    sys.exit(1)
