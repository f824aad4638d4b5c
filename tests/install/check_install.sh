#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a desktop and a
# package manager read: the desktop entry, the AppStream metainfo, the icon,
# the manual pages and the shell completion.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
id=io.github.zorvalen.Zorvalen
for f in bin/zorvalen bin/zorvcmp; do
    [[ -x "$prefix/$f" ]] || fail "$f not installed"
done
desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop entry"
grep -qx 'Exec=zorvalen %F' "$prefix/share/applications/$id.desktop" || fail "Exec line"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$id.metainfo.xml" || fail "metainfo"
grep -q "<release version=\"$("$prefix/bin/zorvalen" --version | cut -d' ' -f2)\"" \
    "$prefix/share/metainfo/$id.metainfo.xml" || fail "metainfo release is not the program's version"
file -b --mime-type "$prefix/share/icons/hicolor/scalable/apps/$id.svg" | grep -q svg || fail "icon"
for page in zorvalen zorvcmp; do
    man="$prefix/share/man/man1/$page.1"
    [[ -f "$man" ]] || fail "$page.1 not installed"
    warnings=$(groff -man -Tutf8 -ww -z "$man" 2>&1)
    [[ -z "$warnings" ]] || fail "$page.1: $warnings"
    MANWIDTH=80 man -l "$man" 2>/dev/null | grep -q "^NAME" || fail "$page.1 does not render"
done
completion="$prefix/share/bash-completion/completions/zorvcmp"
bash -n "$completion" || fail "completion does not parse"
echo "install check passed"
