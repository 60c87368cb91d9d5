#!/bin/sh
# The Debian package as an instructor installs it: built with cpack from
# this build, its files and dependencies checked, unpacked into a scratch
# root with dpkg -x, and an example run from there with the help file the
# package brought (found with no argument).  Without that help file the
# program must say where it looked.
#   check_package.sh BUILD_DIR SOURCE_DIR
set -eu
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
for tool in cpack:cmake dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev file:file objdump:binutils; do
  if ! command -v "${tool%%:*}" >/dev/null 2>&1; then
    echo "check_package: ${tool%%:*} is missing: apt-get install ${tool#*:}" >&2
    exit 1
  fi
done
work=$(mktemp -d "${TMPDIR:-/tmp}/velor-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "check_package: $*" >&2
  exit 1
}

# 1. Build the package.
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log" >&2
  fail "cpack -G DEB failed"
}
deb=$(ls "$work"/out/velor_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "cpack made no velor_*.deb in $work/out"

# 2. Its files: the programs, the help file, manual pages, examples and the
#    copyright file, in their FHS places.
dpkg-deb -c "$deb" | awk '{print $NF}' >"$work/contents"
for f in ./usr/bin/velor ./usr/bin/velordoc ./usr/bin/velorhlp ./usr/share/velor/velor.hlp \
         ./usr/share/man/man1/velor.1.gz ./usr/share/man/man1/velordoc.1.gz \
         ./usr/share/doc/velor/copyright ./usr/share/doc/velor/examples/cantilever.dat \
         ./usr/share/doc/velor/commands.md ./usr/share/doc/velor/tutorial.md \
         ./usr/share/doc/velor/tutorial_plot.png ./usr/share/doc/velor/tutorial.ipynb \
         ./usr/share/doc/velor/export.md \
         ./usr/share/jupyter/kernels/velor/kernel.json ./usr/share/velor/kernel/velor_kernel/kernel.py; do
  grep -qx "$f" "$work/contents" || fail "the package lacks $f"
done

# 3. Its dependencies come from the libraries linked (and its
#    recommendations from those opened at run time), and every one of them
#    is named in the copyright file.
depends=$(dpkg-deb -f "$deb" Depends)
[ -n "$depends" ] || fail "the package declares no dependencies"
echo "$depends" | grep -q 'libc6' || fail "Depends lacks libc6: $depends"
# Every library a program needs directly (its NEEDED entries) belongs to a
# Debian package that Depends names.
for prog in velor velordoc velorhlp; do
  for lib in $(objdump -p "$build/$prog" | awk '$1 == "NEEDED" {print $2}'); do
    path=$(ldd "$build/$prog" | awk -v l="$lib" '$1 == l && $2 == "=>" {print $3}')
    [ -n "$path" ] || fail "$prog needs $lib, which ldd does not find"
    owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "/usr$path" 2>/dev/null || dpkg -S "${path#/usr}" 2>/dev/null) ||
      fail "$prog needs $path, which no Debian package holds"
    pkg=$(echo "$owner" | head -n 1 | sed 's/[:,].*//')
    echo "$depends" | tr ',' '\n' | sed -e 's/(.*//' -e 's/ //g' | grep -qx "$pkg" ||
      fail "$prog links $lib (package $pkg) but Depends is: $depends"
  done
done
# A library a program opens by name at run time (the plot window's SDL2)
# belongs to a package that Recommends names.
recommends=$(dpkg-deb -f "$deb" Recommends)
ldconfig=$(command -v ldconfig || echo /sbin/ldconfig)
for prog in velor velordoc velorhlp; do
  needed=$(objdump -p "$build/$prog" | awk '$1 == "NEEDED" {print $2}')
  for lib in $(grep -ao 'lib[A-Za-z0-9_+-][A-Za-z0-9_.+-]*\.so\.[0-9][0-9]*' "$build/$prog" | sort -u); do
    echo "$needed" | grep -qx "$lib" && continue
    path=$("$ldconfig" -p | awk -v l="$lib" '$1 == l {print $NF; exit}')
    [ -n "$path" ] || fail "$prog opens $lib, which is not installed here"
    owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "/usr$path" 2>/dev/null || dpkg -S "${path#/usr}" 2>/dev/null) ||
      fail "$prog opens $path, which no Debian package holds"
    pkg=$(echo "$owner" | head -n 1 | sed 's/[:,].*//')
    echo "$recommends" | tr ',' '\n' | sed -e 's/(.*//' -e 's/ //g' | grep -qx "$pkg" ||
      fail "$prog opens $lib (package $pkg) but Recommends is: $recommends"
  done
done
for pkg in $(echo "$depends, $recommends" | tr ',' '\n' | sed -e 's/(.*//' -e 's/|.*//' -e 's/ //g'); do
  grep -q "$pkg" "$src/packaging/copyright" || fail "dependency $pkg is not named in packaging/copyright"
done

# 4. Unpack into a scratch root and run an example from there, in a
#    directory that holds no help file.
dpkg -x "$deb" "$work/root"
mkdir "$work/run"
cp "$work/root/usr/share/doc/velor/examples/cantilever.dat" "$work/run/"
status=0
(cd "$work/run" && "$work/root/usr/bin/velor" cantilever.dat cantilever.prt </dev/null \
   >"$work/run/stdout.txt" 2>&1) || status=$?
[ "$status" = 0 ] || { cat "$work/run/stdout.txt" >&2; fail "the installed velor exited $status"; }
grep -q "VELOR Help File \.\.\.\.\.\. $work/root/usr/share/velor/velor.hlp" "$work/run/cantilever.prt" ||
  fail "the installed velor did not find the installed help file (see the start screen below)
$(sed -n 1,12p "$work/run/cantilever.prt")"
# The results are those of the reviewed run from the source tree: the part
# of the print file after the start screen.
after_start() { sed -e '1,/^Input Mode/d' -e '/^ TIME:/d' "$1"; }
after_start "$src/tests/e2e/examples/cantilever.expected" | sed '/^exit status/d' >"$work/expected.txt"
after_start "$work/run/cantilever.prt" >"$work/actual.txt"
[ -s "$work/expected.txt" ] || fail "no results in the reviewed cantilever print file"
diff -u "$work/expected.txt" "$work/actual.txt" >&2 || fail "the installed velor gave other results"

# The packaged VELORdoc shows the packaged help file.
(cd "$work/run" && printf 'Q\n' | "$work/root/usr/bin/velordoc" --headless >"$work/run/doc.txt" 2>&1) ||
  fail "the installed velordoc failed: $(cat "$work/run/doc.txt")"
grep -q "VELORdoc version" "$work/run/doc.txt" || fail "the installed velordoc did not end normally: $(cat "$work/run/doc.txt")"

# The packaged manual pages read cleanly where man finds them.
for page in velor velordoc; do
  if ! MANPATH="$work/root/usr/share/man" MANWIDTH=80 man --warnings -E UTF-8 "$page" >"$work/$page.txt" 2>"$work/$page.err" ||
     [ -s "$work/$page.err" ] || ! grep -q "EXIT STATUS" "$work/$page.txt"; then
    fail "man $page from the package: $(cat "$work/$page.err")"
  fi
done

# 5. Without its help file the program says where it looked.
rm "$work/root/usr/share/velor/velor.hlp"
(cd "$work/run" && "$work/root/usr/bin/velor" cantilever.dat again.prt </dev/null >"$work/run/nohelp.txt" 2>&1) || true
grep -q "No help file found; looked for .*$work/root/usr/share/velor/velor.hlp" "$work/run/nohelp.txt" ||
  fail "without its help file velor did not say where it looked:
$(cat "$work/run/nohelp.txt")"
grep -q "VELOR Help File \.\.\.\.\.\. No help file exists\." "$work/run/again.prt" ||
  fail "without its help file the start screen does not say so"
(cd "$work/run" && printf 'Q\n' | "$work/root/usr/bin/velordoc" --headless >"$work/run/doc2.txt" 2>&1) && \
  fail "velordoc without a help file exited 0"
grep -q "looked for .*$work/root/usr/share/velor/velor.hlp" "$work/run/doc2.txt" ||
  fail "velordoc without a help file did not say where it looked: $(cat "$work/run/doc2.txt")"
echo "package $(basename "$deb"): Depends: $depends; Recommends: $recommends"
