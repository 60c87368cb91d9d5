"""export read back by independent readers: json, csv and VTK's own XML reader.

Usage: export_test.py VELOR_PROGRAM SOURCE_DIR
A portal frame with a member load is solved, exported in the three formats
and printed with print/e (U, R) and memberforc in the same run; every value
the files hold must be the value the print file shows, to its digits.
"""
import csv
import json
import math
import os
import re
import subprocess
import sys
import tempfile

try:
    import vtk  # Debian's python3-vtk9: VTK's own reader of the XML file
except ImportError:
    print("skipped: python3-vtk9 is missing")
    sys.exit(77)

program, source = sys.argv[1], sys.argv[2]
failures = []


def check(what, ok, detail=""):
    print(("ok    " if ok else "FAIL  ") + what + ("" if ok else "  " + detail))
    if not ok:
        failures.append(what)


def close(a, b, rel=6e-7):
    return abs(a - b) <= rel * max(abs(a), abs(b)) + 1e-30


def printed_column(prt, name):
    """The values of print/e NAME (one column), in row order."""
    lines = prt.splitlines()
    at = lines.index(" print/e " + name)
    values = []
    for line in lines[at + 2:]:
        m = re.match(r"^\s+\d+\s+(-?\d\.\d+E[-+]\d+)$", line)
        if not m:
            break
        values.append(float(m.group(1)))
    return values


def member_forces(prt):
    """memberforc's end forces: {element: [[values of node 1], [values of node 2]]}."""
    out, element = {}, None
    for line in prt.splitlines()[prt.splitlines().index(" memberforc U"):]:
        m = re.match(r"^\s*node\s.*ELEMENT\s+(\d+)", line)
        if m:
            element = int(m.group(1))
            out[element] = []
            continue
        m = re.match(r"^\s+(\d+)((?:\s+-?[\d.]+)+)\s*$", line)
        if element is not None and m:
            out[element].append([float(v) for v in m.group(2).split()])
    return out


with tempfile.TemporaryDirectory() as work:
    job = open(os.path.join(source, "examples", "portal_mload.dat")).read()
    job = job.replace("\nstop", "\nprint/e U\nprint/e R\nmemberforc U\n"
                      "export portal.json U\nexport portal.csv U\nexport portal.vtu U\n"
                      "export portal.txt U\nstop")
    open(os.path.join(work, "job.dat"), "w").write(job)
    run = subprocess.run([program, "job.dat", "job.prt"], cwd=work, stdin=subprocess.DEVNULL,
                         capture_output=True, text=True)
    prt = open(os.path.join(work, "job.prt"), encoding="cp437").read()
    check("a file of another kind is refused with 241", "error 241" in run.stderr, run.stderr)
    check("the run reports the export", " export: portal.json written:" in prt)

    U = printed_column(prt, "U")
    R = printed_column(prt, "R")
    doc = json.load(open(os.path.join(work, "portal.json")))
    check("JSON names the space and its DOFs", doc["space"] == "2-D" and doc["dofs"] == ["dx", "dy", "rz"])

    free = sorted(v for n in doc["nodes"] for v in n["displacements"] if v != 0.0)
    solved = sorted(v for v in U if v != 0.0)
    check("JSON displacements are U's values", len(free) == len(solved) and all(map(close, free, solved)),
          "%s vs %s" % (free, solved))
    reactions = sorted(v for n in doc["nodes"] if n["reactions"] for v in n["reactions"] if abs(v) > 1e-3)
    check("JSON reactions are R's values", len(reactions) == len(R) and
          all(close(a, b, 2e-6) for a, b in zip(reactions, sorted(R))), "%s vs %s" % (reactions, sorted(R)))
    check("only the two supported nodes have reactions",
          sum(1 for n in doc["nodes"] if n["reactions"] is not None) == 2)

    printed = member_forces(prt)
    ok = True
    for e in doc["elements"]:
        for mine, theirs in zip(e["end_forces"], printed[e["number"]]):
            ok = ok and all(abs(a - b) <= 5e-6 * max(1.0, abs(b)) for a, b in zip(mine, theirs))
    check("JSON end forces are memberforc's", ok and len(printed) == len(doc["elements"]))
    # The beam (element 3) carries 20 kN/m over its 6 m: its moment at mid-span
    # stands wL^2/8 = 90 above the mean of its end moments.
    beam = [e for e in doc["elements"] if e["number"] == 3][0]
    mids = [s["Mz"] for s in beam["stations"]]
    check("the loaded beam's moment is a parabola at the stations",
          len(mids) == 5 and abs(mids[2] - (mids[0] + mids[4]) / 2 - 20.0 * 6.0 ** 2 / 8) < 1e-3 * 90,
          str(mids))

    rows = list(csv.reader(open(os.path.join(work, "portal.csv"), newline="")))
    blank = rows.index([])
    head, nodes, ehead, ends = rows[0], rows[1:blank], rows[blank + 1], rows[blank + 2:]
    check("CSV header", head == ["node", "x", "y", "z", "dx", "dy", "rz", "Rx", "Ry", "RMz"], str(head))
    check("CSV rows are the JSON nodes", [int(r[0]) for r in nodes] == [n["number"] for n in doc["nodes"]] and all(
        [float(v) for v in r[4:7]] == n["displacements"] for r, n in zip(nodes, doc["nodes"])))
    check("CSV element ends", ehead == ["element", "node", "Fx", "Fy", "Mz"] and
          len(ends) == sum(len(e["nodes"]) for e in doc["elements"]))

    reader = vtk.vtkXMLUnstructuredGridReader()
    reader.SetFileName(os.path.join(work, "portal.vtu"))
    reader.Update()
    grid = reader.GetOutput()
    nodes_n = len(doc["nodes"])
    stations = sum(len(e["stations"]) for e in doc["elements"])
    check("VTU points: nodes and stations", grid.GetNumberOfPoints() == nodes_n + stations)
    check("VTU cells: a vertex per node and a line per segment",
          grid.GetNumberOfCells() == nodes_n + sum(len(e["stations"]) - 1 for e in doc["elements"]))
    disp = grid.GetPointData().GetArray("displacement")
    ok = disp is not None and disp.GetNumberOfComponents() == 3
    for i, n in enumerate(doc["nodes"]):
        ok = ok and close(disp.GetTuple3(i)[0], n["displacements"][0]) and close(
            disp.GetTuple3(i)[1], n["displacements"][1])
    check("VTU displacements at the nodes are the JSON ones", ok)
    mz = grid.GetPointData().GetArray("Mz")
    first = nodes_n + sum(len(e["stations"]) for e in doc["elements"] if e["number"] < 3)
    check("VTU carries Mz along the members",
          mz is not None and all(close(mz.GetValue(first + k), mids[k], 1e-6) for k in range(5)))
    types = {grid.GetCellType(i) for i in range(grid.GetNumberOfCells())}
    check("VTU cell types are vertices and lines", types == {1, 3})
    check("VTU cell data", grid.GetCellData().GetArray("end_forces_1") is not None and
          grid.GetCellData().GetArray("reaction") is not None)

# A node with axes of its own: JSON keeps them (as printdispl), the VTU's
# points move in global axes, at the node as at the stations beside it.
SKEW = """nodepoint 10 0.0 0.0
nodepoint 20 3.0 4.0
nodepoint 30 8.0 4.0
material 1 2.0E8
geoproperty 1 0.01 1.0E-4
beam2 7 1 1 10 20
beam2 9 1 1 20 30
rotatexyz 30 0.0 0.0 30.0
dbc 10 0.0 0.0
rbc/z 10 0.0
dbc/y 30 0.0
f 20 15.0 -40.0
setdof
femassembly/P K
setbc U F
femsolve Kaa U F
export skew.json U
export skew.vtu U
stop
"""
with tempfile.TemporaryDirectory() as work:
    open(os.path.join(work, "skew.dat"), "w").write(SKEW)
    run = subprocess.run([program, "skew.dat", "skew.prt", "--no-help"], cwd=work, stdin=subprocess.DEVNULL,
                         capture_output=True, text=True)
    check("the run with a rotated node is clean", run.returncode == 0, run.stderr)
    doc = json.load(open(os.path.join(work, "skew.json")))
    reader = vtk.vtkXMLUnstructuredGridReader()
    reader.SetFileName(os.path.join(work, "skew.vtu"))
    reader.Update()
    disp = reader.GetOutput().GetPointData().GetArray("displacement")
    at30 = [n["number"] for n in doc["nodes"]].index(30)
    along, across, _ = doc["nodes"][at30]["displacements"]
    c, s = math.cos(math.radians(30.0)), math.sin(math.radians(30.0))
    check("JSON gives the rotated node's displacement in its own axes", across == 0.0 and along > 0.0,
          str(doc["nodes"][at30]))
    moved = disp.GetTuple3(at30)
    check("VTU moves the rotated node in global axes",
          close(moved[0], along * c, 1e-6) and close(moved[1], along * s, 1e-6), "%s vs %s" % (moved, along))
    last = reader.GetOutput().GetNumberOfPoints() - 1  # element 9's last station: node 30
    check("the node's point and its members' last station move alike",
          all(close(a, b, 1e-6) for a, b in zip(moved, disp.GetTuple3(last))),
          "%s vs %s" % (moved, disp.GetTuple3(last)))

if failures:
    print("%d failed" % len(failures))
    sys.exit(1)
