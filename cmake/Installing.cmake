# What an installation looks like, for the install rules and for the programs, which find their
# installed files relative to their own folder (so one build installs under any prefix).
#
#   <prefix>/bin/                programs people start
#   <prefix>/lib/tovalde/        programs only other programs start
#   <prefix>/share/tovalde/      shipped data (the help file)
#   /var/lib/tovalde/            the per-system files the programs write (<prefix>/var/lib/tovalde
#                                under any prefix but /usr); made by the package's scripts
include(GNUInstallDirs)

set(TOVALDE_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
set(TOVALDE_INSTALL_HELPERDIR lib/tovalde)
set(TOVALDE_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/tovalde)
set(TOVALDE_INSTALL_STATEDIR var/lib/tovalde)
foreach(dir TOVALDE_INSTALL_BINDIR TOVALDE_INSTALL_DATADIR)
    if(IS_ABSOLUTE "${${dir}}")
        message(FATAL_ERROR "${dir} must be relative to the prefix: the programs find their "
                            "files from their own folder")
    endif()
endforeach()

# The desktop's names for the programs: desktop entries, icons, AppStream and autostart files.
set(TOVALDE_APP_ID jp.tovalde.Tovalde)
set(QUENSAR_APP_ID jp.tovalde.Quensar)

# tovalde_install_program(<target>...): programs people start, on the PATH.
function(tovalde_install_program)
    install(TARGETS ${ARGN} RUNTIME DESTINATION ${TOVALDE_INSTALL_BINDIR})
endfunction()

# tovalde_install_helper(<target>...): programs that other programs start.
function(tovalde_install_helper)
    install(TARGETS ${ARGN} RUNTIME DESTINATION ${TOVALDE_INSTALL_HELPERDIR})
endfunction()
