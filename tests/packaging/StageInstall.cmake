# Installs the build into a fresh folder as the package would (cmake -DBUILD_DIR=... -DSTAGE=...
# -P StageInstall.cmake), and makes the per-system folder the package's scripts would make.
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${STAGE}/usr
                RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
    message(FATAL_ERROR "cmake --install into ${STAGE} failed")
endif()
file(MAKE_DIRECTORY ${STAGE}/usr/var/lib/tovalde)
file(CHMOD ${STAGE}/usr/var/lib/tovalde DIRECTORY_PERMISSIONS
     OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_WRITE GROUP_EXECUTE SETGID
     WORLD_READ WORLD_EXECUTE)
