# What the Debian package holds besides the programs: the manual pages
# compressed as Debian wants them (gzip -9n keeps no name or time stamp, so
# every build gives the same bytes), the changelog, and the licence as a
# machine-readable copyright file. They are installed only into the package
# (component kel_package); a plain install keeps its pages uncompressed.
find_program(KEL_GZIP gzip REQUIRED)
set(kel_package_dir ${PROJECT_BINARY_DIR}/packaging)
set(kel_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
set(kel_package_files)

# kel_compressed(SOURCE DESTINATION): SOURCE, compressed, installed into the
# package's DESTINATION folder.
function(kel_compressed source destination)
  get_filename_component(name ${source} NAME)
  set(compressed ${kel_package_dir}/${destination}/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${kel_package_dir}/${destination}/${name}
    COMMAND ${KEL_GZIP} -9nf ${kel_package_dir}/${destination}/${name}
    DEPENDS ${source} VERBATIM)
  install(FILES ${compressed} DESTINATION ${destination}
          COMPONENT kel_package EXCLUDE_FROM_ALL)
  set(kel_package_files ${kel_package_files} ${compressed} PARENT_SCOPE)
endfunction()

get_property(kel_package_pages GLOBAL PROPERTY KEL_MAN_PAGES)
foreach(page IN LISTS kel_package_pages)
  string(REGEX MATCH "[0-9]+$" section ${page})
  kel_compressed(${PROJECT_BINARY_DIR}/man/${page} ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

# The changelog's latest entry names the version being packaged.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/changelog kel_changelog_head LIMIT_COUNT 1)
if(NOT kel_changelog_head MATCHES "^${CPACK_PACKAGE_NAME} \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog does not start with version ${PROJECT_VERSION}")
endif()
kel_compressed(${CMAKE_CURRENT_LIST_DIR}/changelog ${kel_doc_dir})

# The copyright file carries the licence text of LICENSE, each line indented
# by one space and an empty line written as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE kel_license)
string(REGEX REPLACE "^.*\n(Permission is hereby granted)" "\\1" kel_license "${kel_license}")
string(STRIP "${kel_license}" kel_license)
string(REPLACE "\n" "\n " kel_license " ${kel_license}")
string(REPLACE "\n \n" "\n .\n" kel_license "${kel_license}")
file(CONFIGURE OUTPUT ${kel_package_dir}/copyright CONTENT [[
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: @CPACK_PACKAGE_NAME@
Upstream-Contact: @CPACK_PACKAGE_CONTACT@

Files: *
Copyright: 2026 @CPACK_PACKAGE_VENDOR@
License: Expat

License: Expat
@kel_license@
]] @ONLY)
install(FILES ${kel_package_dir}/copyright DESTINATION ${kel_doc_dir}
        COMPONENT kel_package EXCLUDE_FROM_ALL)

add_custom_target(kel_package_files ALL DEPENDS ${kel_package_files})

# One package of the programs and these files; the plain pages stay out.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified kel_package)
