# The Debian package, made by CPack from the install rules (scripts/package.sh).
# Its dependencies come from the shared libraries the program links
# (dpkg-shlibdeps), plus what it loads or runs without linking it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvane-ftpserver)
set(CPACK_PACKAGE_VENDOR Tessmark)
# No public address exists yet; the reserved .invalid domain says so.
set(CPACK_PACKAGE_CONTACT "Corvane FTP Server maintainers <maintainers@corvane-ftpserver.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "FTP server for sharing folders from the desktop")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Corvane FTP Server publishes a few local folders over FTP without administering a server.\n"
    "Each user account has its own shares, read only or with full access. It runs in the\n"
    "system tray with an options window and statistics, or headless as a systemd service.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded, not linked: the SVG icons and the windowing plugins. Run by the
# maintainer scripts: adduser and setcap.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, qt6-qpa-plugins, adduser, libcap2-bin")
# GNOME Files shows the folder menu through its Python extension host.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-nautilus")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
    ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
