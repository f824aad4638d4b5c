#!/usr/bin/env bash
# Builds the tree pairs of the other shapes bench/compare.sh measures, each
# pair as DIR/SHAPE/L and DIR/SHAPE/R (R a copy of L):
#
#   dirs   100 directories of 2,000 directories holding one file each
#          (200,000 directories and 200,000 files a side)
#   large  one directory of 1,000,000 files
#   deep   2,000 levels, each of one file and one directory
#   deep1k the same, 1,000 levels (memory against depth)
#
#   bench/make_shapes.sh [DIR] [SHAPE...]   (default /tmp/zorv-shapes, every shape)
#
# A finished pair is kept (DIR/SHAPE/.complete); delete it to rebuild.
# SCALE=N divides the sizes by N (a quick run).
set -euo pipefail

dir="${1:-/tmp/zorv-shapes}"
shift || true
shapes=("$@")
((${#shapes[@]})) || shapes=(dirs large deep deep1k)
scale="${SCALE:-1}"

for shape in "${shapes[@]}"; do
    case "$shape" in dirs | large | deep | deep1k) ;; *)
        echo "make_shapes: no shape '$shape' (dirs, large, deep, deep1k)" >&2
        exit 2
        ;;
    esac
    top="$dir/$shape"
    [[ -f "$top/.complete" ]] && continue
    rm -rf -- "$top"
    mkdir -p -- "$top/L" "$top/R"
    python3 - "$top" "$shape" "$scale" <<'PY'
import os, sys

top, shape, scale = sys.argv[1], sys.argv[2], int(sys.argv[3])
when = 1700000000

def touch(dir_fd, name, size):
    fd = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644, dir_fd=dir_fd)
    if size:
        os.write(fd, b"x" * size)
    os.close(fd)
    os.utime(name, (when, when), dir_fd=dir_fd)

for side in ("L", "R"):
    root = os.path.join(top, side)
    if shape == "dirs":
        for t in range(100):
            tdir = os.path.join(root, "Group%03d" % t)
            os.mkdir(tdir)
            for d in range(2000 // scale):
                sub = os.path.join(tdir, "dir%04d" % d)
                os.mkdir(sub)
                fd = os.open(sub, os.O_RDONLY | os.O_DIRECTORY)
                touch(fd, "file.txt", d % 100)
                os.close(fd)
    elif shape == "large":
        fd = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
        for i in range(1000000 // scale):
            touch(fd, "file_%07d.dat" % i, 0)
        os.close(fd)
    else:
        # Opened level by level, so that no path grows with the depth.
        fd = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
        for level in range((1000 if shape == "deep1k" else 2000) // scale):
            touch(fd, "f", level % 100)
            os.mkdir("d", dir_fd=fd)
            down = os.open("d", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = down
        os.close(fd)
PY
    touch "$top/.complete"
    echo "make_shapes: $top"
done
