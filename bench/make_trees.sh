#!/usr/bin/env bash
# Builds the two benchmark trees: LEFT and RIGHT of 200,000 files each in
# 2,000 directories (100 files a directory, 40 directories below each top
# one), names of mixed case, about 1% of the files with a user. extended
# attribute. RIGHT is a copy of LEFT with 5% of the files given another
# date, 2% removed and 2% added.
#
#   bench/make_trees.sh [DIR] [--force]   (default /tmp/zorv-bench; makes DIR/L and DIR/R)
#
# FILES sets the files on the left (default 200000, a multiple of 100);
# EMPTY=1 leaves every file empty (same names, dates and xattrs, sizes 0 on
# both sides), so a pair of 1,000,000 a side takes inodes but no data blocks.
# A finished pair of that size and kind is kept; --force rebuilds it.
set -euo pipefail

dir="${1:-/tmp/zorv-bench}"
force="${2:-}"
files="${FILES:-200000}"
kind="$files${EMPTY:+ empty}"
if ((files < 100 || files % 100)); then
    echo "make_trees: FILES must be a multiple of 100" >&2
    exit 2
fi
# A pair made before the size was recorded holds the default size.
made="$(cat "$dir/.complete" 2>/dev/null || true)"
[[ -f "$dir/.complete" && -z "$made" ]] && made=200000
if [[ -f "$dir/.complete" && "$made" == "$kind" && "$force" != "--force" ]]; then
    echo "make_trees: $dir already holds the trees (--force rebuilds them)"
    exit 0
fi
rm -rf -- "$dir/L" "$dir/R" "$dir/.complete" "$dir/empty-L" "$dir/empty-R"
mkdir -p -- "$dir/L" "$dir/R" "$dir/empty-L" "$dir/empty-R"

python3 - "$dir" "$files" "${EMPTY:-}" <<'PY'
import os, random, sys

top = sys.argv[1]
wanted_dirs = int(sys.argv[2]) // 100
empty = bool(sys.argv[3])
left, right = os.path.join(top, "L"), os.path.join(top, "R")
rng = random.Random(20241222)
stems = ["Report", "photo", "ReadMe", "invoice", "Data", "notes", "IMG", "backup", "Thesis", "log"]
exts = [".txt", ".JPG", ".pdf", ".Dat", ".c", ".H", ".md", ".xml"]
base_time = 1700000000
files = 0
xattrs = 0

def mixed(s):
    return "".join(c.upper() if rng.random() < 0.3 else c for c in s)

def write(path, size, mtime, xattr):
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    if size and not empty:
        os.write(fd, b"x" * size)
    os.close(fd)
    if xattr:
        os.setxattr(path, "user.comment", xattr)
    os.utime(path, (mtime, mtime))

# Top directories with up to 39 subdirectories each (50 of them for
# 200,000 files): 100 files in each directory.
dirs = []
t = 0
while len(dirs) < wanted_dirs:
    tname = mixed("Project%02d" % t)
    t += 1
    dirs.append(tname)
    for s in range(39):
        if len(dirs) == wanted_dirs:
            break
        dirs.append(os.path.join(tname, mixed("sub%02d" % s)))
for d in dirs:
    os.makedirs(os.path.join(left, d))
    os.makedirs(os.path.join(right, d))

serial = 0
for d in dirs:
    for i in range(100):
        serial += 1
        name = "%s_%06d%s" % (mixed(rng.choice(stems)), serial, rng.choice(exts))
        size = rng.randrange(0, 2000)
        mtime = base_time + rng.randrange(0, 365 * 86400)
        xattr = b"tag%d" % serial if rng.random() < 0.01 else None
        write(os.path.join(left, d, name), size, mtime, xattr)
        files += 1
        xattrs += bool(xattr)
        roll = rng.random()
        if roll < 0.02:
            continue  # removed on the right
        if roll < 0.07:
            mtime += 3600  # another date on the right
        write(os.path.join(right, d, name), size, mtime, xattr)
        if rng.random() < 0.02 / 0.98:
            extra = "%s_%06dn%s" % (mixed(rng.choice(stems)), serial, rng.choice(exts))
            write(os.path.join(right, d, extra), rng.randrange(0, 2000),
                  base_time + rng.randrange(0, 365 * 86400), None)
print("make_trees: %d files on the left in %d directories, %d with an xattr" % (files, len(dirs), xattrs))
PY
echo "make_trees: right holds $(find "$dir/R" -type f | wc -l) files"
echo "$kind" >"$dir/.complete"
