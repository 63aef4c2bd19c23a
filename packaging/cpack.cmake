# The Debian package: `cpack -G DEB` in the build directory makes tabulark_VERSION_ARCH.deb of
# what `cmake --install` puts in place, under /usr. Its Depends are the packages of the shared
# libraries the programs load (dpkg-shlibdeps), so it installs on any Debian 12 with apt.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tabulark)
set(CPACK_PACKAGE_VENDOR "The Tabulark team")
set(CPACK_PACKAGE_CONTACT "The Tabulark team <tabulark@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop database tool for SQL databases and table files")
# The long description, after the summary; CPack indents it as the control file wants and turns
# the empty line into a paragraph break.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tabulark shows the databases of its aliases in a tree, opens a table
into an editable grid, filters, sorts and edits it inside transactions,
moves rows from one database into another, and runs SQL in a workbench
with a history. It reaches dBASE, FoxPro, Paradox and text tables,
SQLite and PostgreSQL databases, and any ODBC data source.

The command-line tool tbk lists, queries and moves the same tables.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The ODBC drivers of the two engines the tests know; any other ODBC driver serves as well.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libsqliteodbc, odbc-postgresql")
# Qt's own catalogues: the standard dialogs' buttons in the user's language, beside the program's
# own catalogues, which the programs carry.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
include(CPack)
