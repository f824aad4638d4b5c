#!/usr/bin/env bash
# Builds the two benchmark trees: LEFT and RIGHT of 200,000 files each in
# 2,000 directories, names of mixed case, about 1% of the files with a
# user. extended attribute. RIGHT is a copy of LEFT with 5% of the files
# given another date, 2% removed and 2% added.
#
#   bench/make_trees.sh [DIR]     (default /tmp/zorv-bench; makes DIR/L and DIR/R)
#
# A finished pair is kept; pass --force as the second argument to rebuild it.
set -euo pipefail

dir="${1:-/tmp/zorv-bench}"
force="${2:-}"
if [[ -f "$dir/.complete" && "$force" != "--force" ]]; then
    echo "make_trees: $dir already holds the trees (--force rebuilds them)"
    exit 0
fi
rm -rf -- "$dir/L" "$dir/R" "$dir/.complete" "$dir/empty-L" "$dir/empty-R"
mkdir -p -- "$dir/L" "$dir/R" "$dir/empty-L" "$dir/empty-R"

python3 - "$dir" <<'PY'
import os, random, sys

top = sys.argv[1]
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
    if size:
        os.write(fd, b"x" * size)
    os.close(fd)
    if xattr:
        os.setxattr(path, "user.comment", xattr)
    os.utime(path, (mtime, mtime))

# 50 top directories with 39 subdirectories each: 2,000 directories, 100 files in each.
dirs = []
for t in range(50):
    tname = mixed("Project%02d" % t)
    dirs.append(tname)
    for s in range(39):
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
touch "$dir/.complete"
