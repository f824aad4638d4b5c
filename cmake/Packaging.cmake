# A Debian package of an installation (scripts/package): cpack -G DEB.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorvalen)
set(CPACK_PACKAGE_VENDOR "Zorvalen developers")
set(CPACK_PACKAGE_CONTACT "Zorvalen developers <zorvalen@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-pane directory comparison for the desktop and the command line")
# Lines of the long description stay within 80 columns (lintian).
set(CPACK_PACKAGE_DESCRIPTION
    "Zorvalen reads two directories (or a saved snapshot of one), matches files
by their path, classifies every pair (newer, older, size differs, attributes
differ, alike, one side only) and shows both sides row beside row. Files can
be marked and copied, moved or deleted, or the actions written into a REXX
script to run later. zorvcmp is the same comparison on the command line.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Generated command files run under Regina; gio opens files in the desktop's
# editor and meld is the default comparison program.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "regina-rexx, libglib2.0-bin, meld")
set(CPACK_STRIP_FILES ON)
include(CPack)
