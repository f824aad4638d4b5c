#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a desktop and a
# package manager read: the desktop entry and the snapshot files' MIME type,
# the AppStream metainfo, the icon, the manual pages, the shell completion
# and what a package must carry of its own.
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
entry="$prefix/share/applications/$id.desktop"
desktop-file-validate "$entry" || fail "desktop entry"
grep -qx 'Exec=zorvalen %F' "$entry" || fail "Exec line"
# Folders are the file manager's: the entry claims snapshot files only.
grep -qx 'MimeType=application/x-zorvalen-snapshot;' "$entry" || fail "MimeType line"
! grep -q 'inode/directory' "$entry" || fail "the entry claims folders"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$id.metainfo.xml" || fail "metainfo"
grep -q '<mediatype>application/x-zorvalen-snapshot</mediatype>' \
    "$prefix/share/metainfo/$id.metainfo.xml" || fail "metainfo names no snapshot type"
grep -q "<release version=\"$("$prefix/bin/zorvalen" --version | cut -d' ' -f2)\"" \
    "$prefix/share/metainfo/$id.metainfo.xml" || fail "metainfo release is not the program's version"
file -b --mime-type "$prefix/share/icons/hicolor/scalable/apps/$id.svg" | grep -q svg || fail "icon"

# The MIME type as a desktop learns it: the database built from the
# installed XML, then what a .zvl and a folder are, and which program opens
# each of them.
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT
mkdir -p "$work/home" "$work/config"
export XDG_DATA_DIRS="$prefix/share" XDG_DATA_HOME="$work/home" XDG_CONFIG_HOME="$work/config"
export XDG_CONFIG_DIRS="$work/config" XDG_CURRENT_DESKTOP=GNOME
mime="$prefix/share/mime"
[[ -f "$mime/packages/$id.xml" ]] || fail "MIME XML not installed"
update-mime-database "$mime" || fail "update-mime-database"
grep -q '^application/x-zorvalen-snapshot' "$mime/types" || fail "MIME type not in the database"
update-desktop-database "$prefix/share/applications" || fail "update-desktop-database"
printf '"/data/"\r\n' >"$work/week1.zvl"
type=$(xdg-mime query filetype "$work/week1.zvl")
[[ "$type" == application/x-zorvalen-snapshot* ]] || fail "a .zvl is $type"
opener=$(xdg-mime query default application/x-zorvalen-snapshot)
[[ "$opener" == "$id.desktop" ]] || fail "a .zvl opens with '$opener'"
opener=$(xdg-mime query default inode/directory)
[[ "$opener" != "$id.desktop" ]] || fail "folders open with Zorvalen"

for page in zorvalen zorvcmp; do
    man="$prefix/share/man/man1/$page.1.gz"
    [[ -f "$man" ]] || fail "$page.1.gz not installed"
    warnings=$(zcat "$man" | groff -man -Tutf8 -ww -z 2>&1)
    [[ -z "$warnings" ]] || fail "$page.1: $warnings"
    MANWIDTH=80 man -l "$man" 2>/dev/null | grep -q "^NAME" || fail "$page.1 does not render"
done
# zorvcmp's page and completion are made from its options: each is there.
page=$(zcat "$prefix/share/man/man1/zorvcmp.1.gz")
completion="$prefix/share/bash-completion/completions/zorvcmp"
bash -n "$completion" || fail "completion does not parse"
for option in $("$prefix/bin/zorvcmp" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    grep -qF -- "${option//-/\\-}" <<<"$page" || fail "zorvcmp.1 lacks $option"
    grep -qF -- "$option" "$completion" || fail "the completion lacks $option"
done
for f in copyright changelog.gz; do
    [[ -f "$prefix/share/doc/zorvalen/$f" ]] || fail "share/doc/zorvalen/$f not installed"
done
echo "install check passed"
