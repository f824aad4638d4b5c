#!/usr/bin/env bash
# Makes the Debian package of the build and has lintian check it: no error
# and no warning.
set -euo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v lintian >/dev/null || fail "lintian is missing (scripts/setup installs it)"

(cd "$build" && cpack -G DEB -B "$out" >/dev/null) || fail "cpack"
deb=$(ls "$out"/zorvalen_*.deb)
report=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v '^running with root privileges' || true)
echo "$report"
! grep -q '^[EW]: ' <<<"$report" || fail "lintian reports errors or warnings"
contents=$(dpkg-deb -c "$deb")
for f in usr/share/man/man1/zorvcmp.1.gz usr/share/mime/packages/io.github.zorvalen.Zorvalen.xml \
    usr/share/doc/zorvalen/copyright usr/share/doc/zorvalen/changelog.gz; do
    grep -q "\./$f\$" <<<"$contents" || fail "$f is not in the package"
done
echo "package check passed"
