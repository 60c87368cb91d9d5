#!/bin/sh
# Writes the job files of the side-by-side benchmark that are too long to
# type: the 100 x 100 matrix job (matrix100.dat, matrix100.m) and the 4 x 4
# frame job for VELOR (frame.dat).  Run it after changing a job; the files
# it writes are committed.
#   bench/compare/make_jobs.sh
set -eu
cd "$(dirname "$0")"

# A symmetric, diagonally dominant (so positive definite) 100 x 100 matrix:
# a(i,i) = 100 + i/100, a(i,j) = 1/(1 + |i - j|) beside it.

awk 'BEGIN {
  n = 100
  print "* 100 x 100 matrix job: enter, solve, invert, determinant, Cholesky,"
  print "* eigen, print.  A is symmetric and diagonally dominant."
  print "define A (100,100)"
  print "read A"
  for (i = 1; i <= n; i++)
    for (j = 1; j <= n; j += 7) {
      line = sprintf(" %d %d", i, j)
      for (k = j; k < j + 7 && k <= n; k++) {
        d = i - k; if (d < 0) d = -d
        v = d == 0 ? 100 + i / 100 : 1 / (1 + d)
        line = line sprintf(" %.5f", v)
      }
      print line
    }
  print "end"
  print "define b (100,1) 1.0"
  print "solve A x b"
  print "invert A Ai"
  print "determinant A"
  print "factor A U"
  print "eigen A V L"
  print "print x"
  print "print L"
  print "print Ai"
  print "stop"
}' >matrix100.dat

awk 'BEGIN {
  n = 100
  print "% 100 x 100 matrix job: enter, solve, invert, determinant, Cholesky,"
  print "% eigen, print.  A is symmetric and diagonally dominant."
  print "A = ["
  for (i = 1; i <= n; i++) {
    line = ""
    for (k = 1; k <= n; k++) {
      d = i - k; if (d < 0) d = -d
      v = d == 0 ? 100 + i / 100 : 1 / (1 + d)
      line = line sprintf(" %.5f", v)
      if (k % 7 == 0 && k < n) line = line " ..."
      if (k % 7 == 0 && k < n) { print line; line = "" }
    }
    print line ";"
  }
  print "];"
  print "b = ones(100, 1);"
  print "x = A \\ b;"
  print "Ai = inv(A);"
  print "d = det(A)"
  print "U = chol(A);"
  print "[V, D] = eig(A);"
  print "L = sort(diag(D), \"descend\");"
  print "x"
  print "L"
  print "Ai"
}' >matrix100.m

# The frame of bench/bench_frame.cc: 4 bays of 6 m, 4 storeys of 3.5 m.
awk 'BEGIN {
  bays = 4; storeys = 4
  print "* 4-bay, 4-storey plane frame: 25 nodepoints, 36 beam2, fixed bases,"
  print "* a lateral load at every floor, gravity loads at every floor node."
  for (level = 0; level <= storeys; level++)
    for (col = 0; col <= bays; col++)
      printf "nodepoint %d %.1f %.1f\n", level * (bays + 1) + col + 1, col * 6.0, level * 3.5
  print "material 1 2.1E8 0.3 7.85"
  print "geoproperty 1 0.02 2.0E-4"
  print "geoproperty 2 0.015 3.5E-4"
  e = 0
  for (level = 0; level < storeys; level++)
    for (col = 0; col <= bays; col++)
      printf "beam2 %d 1 1 %d %d\n", ++e, level * (bays + 1) + col + 1, (level + 1) * (bays + 1) + col + 1
  for (level = 1; level <= storeys; level++)
    for (col = 0; col < bays; col++)
      printf "beam2 %d 1 2 %d %d\n", ++e, level * (bays + 1) + col + 1, level * (bays + 1) + col + 2
  for (col = 0; col <= bays; col++) {
    printf "dbc %d 0.0 0.0\n", col + 1
    printf "rbc/z %d 0.0\n", col + 1
  }
  for (level = 1; level <= storeys; level++) {
    printf "f/x %d %.1f\n", level * (bays + 1) + 1, 5.0 * level
    for (col = 0; col <= bays; col++) printf "f/y %d -40.0\n", level * (bays + 1) + col + 1
  }
  print "setdof"
  print "femassembly/P K"
  print "setbc U F"
  print "femsolve Kaa U F"
  print "printdispl U"
  print "reactions Kba U R"
  print "memberforc U"
  print "stop"
}' >frame.dat
