# SPDX-License-Identifier: GPL-3.0-or-later
# Run by cpack once the package's files are staged: the package's Depends, from
# dpkg-shlibdeps over the dynamically linked programs in bin/ and in the private directory of
# the machine's own programs (pcserve, pcshot). CPack's own shlibdeps step
# starts `file` once for every file of the package, which over the thousands of pictures
# and voices of the bundled sets took minutes.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*/bin/*"
     "${CPACK_TEMPORARY_DIRECTORY}/*/${CPACK_VELDRANIK_PRIVATE_DIR}/*")
set(programs)
foreach(path IN LISTS staged)
  file(READ "${path}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  execute_process(COMMAND readelf -l "${path}" OUTPUT_VARIABLE headers RESULT_VARIABLE status)
  if(status EQUAL 0 AND headers MATCHES "INTERP")
    list(APPEND programs "${path}")
  endif()
endforeach()
if(NOT programs)
  message(FATAL_ERROR "veldranik: no dynamically linked program under ${CPACK_TEMPORARY_DIRECTORY}")
endif()
# dpkg-shlibdeps wants a debian/control beside it, as in a source package.
set(work "${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps")
file(MAKE_DIRECTORY "${work}/debian")
file(TOUCH "${work}/debian/control")
execute_process(COMMAND dpkg-shlibdeps -O ${programs}
                WORKING_DIRECTORY "${work}" OUTPUT_VARIABLE found RESULT_VARIABLE status
                ERROR_VARIABLE complaint)
if(NOT status EQUAL 0 OR NOT found MATCHES "shlibs:Depends=([^\n]*)")
  message(FATAL_ERROR "veldranik: dpkg-shlibdeps failed: ${complaint}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
message(STATUS "veldranik: Depends: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
