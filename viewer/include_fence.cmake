# SPDX-License-Identifier: GPL-3.0-or-later
# The headers of the tree the viewer may include: its own (viewer/), and of the machine the BGI,
# the BIOS video and keyboard services, DOS, and the adapter (the viewer writes its picture
# straight into video memory). Its start-up (programs/ridireri.cpp) also registers the
# monitor's observers. Anything else (the shell, the host services, the monitor's internals,
# say/, tools/, the front end) is refused, and so is any include with ".." in it.
#   cmake -DFILES="a.cpp;b.h" -P include_fence.cmake    checks the includes as written
#   include(include_fence.cmake)                         sets the lists only
set(viewer_allowed "pc/bgi/bgi.h" "pc/bios/video.h" "pc/bios/keyboard.h" "pc/dos/dos.h"
                   "pc/dos/console_stdio.h" "pc/hardware/adapter.h")
set(viewer_allowed_in_main "pc/monitor/observers.h")
set(viewer_advice "the viewer reaches the machine only through pc/bgi/bgi.h, pc/bios/video.h, \
pc/bios/keyboard.h, pc/dos/dos.h, pc/dos/console_stdio.h and pc/hardware/adapter.h (its main, \
programs/ridireri.cpp, also pc/monitor/observers.h)")
if(NOT DEFINED FILES)
  return()
endif()
set(refused "")
foreach(file IN LISTS FILES)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  get_filename_component(name ${file} NAME)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
    if(header MATCHES "(^|/)\\.\\.(/|$)")
      list(APPEND refused "${file}: ${header} (\"..\" in an include)")
      continue()
    endif()
    if(header MATCHES "^viewer/")
      continue()
    endif()
    list(FIND viewer_allowed ${header} at)
    if(at LESS 0 AND name STREQUAL "ridireri.cpp")
      list(FIND viewer_allowed_in_main ${header} at)
    endif()
    if(at LESS 0)
      list(APPEND refused "${file}: ${header}")
    endif()
  endforeach()
endforeach()
if(refused)
  list(JOIN refused "\n  " text)
  message(FATAL_ERROR "the viewer may not include these headers:\n  ${text}\n${viewer_advice}")
endif()
