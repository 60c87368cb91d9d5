#!/bin/sh
# The VELOR kernel for Jupyter.
#   scripts/kernel.sh install      installs the kernelspec "velor" for the current user
#                                  (Debian's python3-ipykernel first, when missing; builds VELOR)
#   scripts/kernel.sh kernelspec DIR  writes the kernelspec into DIR/kernels/velor (tests use it
#                                  with JUPYTER_PATH=DIR)
#   scripts/kernel.sh uninstall    removes the user's kernelspec
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
python=/usr/bin/python3  # the kernel runs on Debian's ipykernel

write_spec() {  # DIR PROGRAM
  dir="$1/kernels/velor"
  mkdir -p "$dir"
  sed -e "s|@kerneldir@|$top/kernel|" -e "s|@program@|$2|" "$top/kernel/kernel.json.in" >"$dir/kernel.json"
  echo "kernel: kernelspec written to $dir"
}

need_packages() {
  need=""
  $python -c 'import ipykernel' 2>/dev/null || need="$need python3-ipykernel"
  command -v jupyter >/dev/null 2>&1 || need="$need jupyter-core"
  if [ -n "$need" ]; then
    echo "kernel: installing$need"
    if [ "$(id -u)" = 0 ]; then sudo=""; else sudo="sudo"; fi
    $sudo apt-get update
    # shellcheck disable=SC2086
    $sudo apt-get install -y $need
  fi
}

case "${1:-}" in
  install)
    need_packages
    [ -x "$top/build/velor" ] || "$top/scripts/build.sh"
    data=${JUPYTER_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/jupyter}
    write_spec "$data" "$top/build/velor"
    ;;
  kernelspec)
    [ $# -ge 2 ] || { echo "usage: kernel.sh kernelspec DIR [PROGRAM]" >&2; exit 2; }
    write_spec "$2" "${3:-$top/build/velor}"
    ;;
  uninstall)
    data=${JUPYTER_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/jupyter}
    rm -rf "$data/kernels/velor"
    echo "kernel: removed $data/kernels/velor"
    ;;
  *)
    echo "usage: kernel.sh install | kernelspec DIR [PROGRAM] | uninstall" >&2
    exit 2
    ;;
esac
