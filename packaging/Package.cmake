# The Debian package of everything the install rules install (`cmake --build build --target
# package`, or `cpack` in the build folder). Dependencies on libraries come from dpkg-shlibdeps;
# only what no library link shows is named here. Included from the top-level CMakeLists.txt,
# because CPack belongs to the whole project.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tovalde)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TOVALDE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The maintainer scripts make the tovalde group.
set(CPACK_DEBIAN_PACKAGE_DEPENDS adduser)
# The windows ask for Japanese faces these stand in for; a mailed fax gets its PDF from
# tiff2pdf; printing needs a print service.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-ipafont-gothic, fonts-ipafont-mincho, libtiff-tools")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS cups)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
    ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "forwards received faxes by rules (KORIMBA 自動転送)
Tovalde works beside the KORIMBA fax suite. While it waits for receptions
it watches the suite's reception log and forwards every new fax by rules:
to a fax number or mail address through the suite, to a printer, or by
calling a pager through the modem.
.
The package also holds QUENSAR, which chooses the share names fax clients
may open without logging on, and a stand-in for the fax suite (kmbsuite and
its communication monitor) to try the programs without the suite.")
include(CPack)
