# SPDX-License-Identifier: GPL-3.0-or-later
# Puts the site together: SITE (output), PAGE (the page's folder), BIN (the programs' .js and
# .wasm), PROGRAMS, HOST_SITE (what the Linux build made for the site: the language packs,
# the site's module, service worker, manifest; copied as it is).
file(MAKE_DIRECTORY ${SITE}/machine)
file(REMOVE_RECURSE ${SITE}/set) # the plain set of earlier builds; the packs hold it now
foreach(f index.html page.css page.js)
  file(COPY ${PAGE}/${f} DESTINATION ${SITE})
endforeach()
file(COPY_FILE ${PAGE}/machine.js ${SITE}/transport.js)
string(REPLACE "," ";" PROGRAMS "${PROGRAMS}")
foreach(p IN LISTS PROGRAMS)
  file(COPY ${BIN}/${p}.js ${BIN}/${p}.wasm DESTINATION ${SITE}/machine)
endforeach()

if(IS_DIRECTORY "${HOST_SITE}")
  file(COPY ${HOST_SITE}/ DESTINATION ${SITE} PATTERN CMakeFiles EXCLUDE
       PATTERN cmake_install.cmake EXCLUDE PATTERN CTestTestfile.cmake EXCLUDE)
endif()
