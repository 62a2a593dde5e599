# What an installed dorvane offers other projects: the CMake package dorvane::dorvane and the
# pkg-config module dorvane. The library, header, program and man pages install themselves
# from their own directories.
include(CMakePackageConfigHelpers)

set(dorvane_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/dorvane)

install(EXPORT dorvane-targets
    NAMESPACE dorvane::
    FILE dorvane-targets.cmake
    DESTINATION ${dorvane_cmake_dir})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/dorvane-config.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/dorvane-config.cmake
    INSTALL_DESTINATION ${dorvane_cmake_dir}
    NO_SET_AND_CHECK_MACRO)
# The soname changes with the major version, and so may the interface.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/dorvane-config-version.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${CMAKE_CURRENT_BINARY_DIR}/dorvane-config.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/dorvane-config-version.cmake
    DESTINATION ${dorvane_cmake_dir})

# The module finds its prefix from its own place (${pcfiledir}), so it is right under any
# --prefix, in a package, and in a tree moved elsewhere.
set(dorvane_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
foreach(kind LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
        set(dorvane_pc_${kind} "${CMAKE_INSTALL_${kind}}")
    else()
        set(dorvane_pc_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
    endif()
endforeach()
if(IS_ABSOLUTE "${dorvane_pc_dir}")
    set(dorvane_pc_prefix "${CMAKE_INSTALL_PREFIX}")
else()
    file(RELATIVE_PATH dorvane_pc_up /${dorvane_pc_dir} /)
    string(REGEX REPLACE "/$" "" dorvane_pc_up "${dorvane_pc_up}")
    set(dorvane_pc_prefix "\${pcfiledir}/${dorvane_pc_up}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/dorvane.pc.in ${CMAKE_CURRENT_BINARY_DIR}/dorvane.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/dorvane.pc DESTINATION ${dorvane_pc_dir})
