# The pc/ headers the viewer may include: the BGI, the BIOS video and keyboard services, DOS,
# and the adapter (the viewer writes its picture straight into video memory). Its start-up
# (main.cpp) also registers the monitor's observers. Anything else of the machine (the shell,
# the host services, the monitor's internals) is refused.
#   cmake -DFILES="a.cpp;b.h" -P include_fence.cmake
set(allowed "pc/bgi/bgi.h" "pc/bios/video.h" "pc/bios/keyboard.h" "pc/dos/dos.h"
            "pc/dos/console_stdio.h" "pc/hardware/adapter.h")
set(allowed_in_main "pc/monitor/observers.h")
set(refused "")
foreach(file IN LISTS FILES)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]pc/")
  get_filename_component(name ${file} NAME)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*" "\\1" header "${line}")
    list(FIND allowed ${header} at)
    if(at LESS 0 AND name STREQUAL "main.cpp")
      list(FIND allowed_in_main ${header} at)
    endif()
    if(at LESS 0)
      list(APPEND refused "${file}: ${header}")
    endif()
  endforeach()
endforeach()
if(refused)
  list(JOIN refused "\n  " text)
  message(FATAL_ERROR "the viewer may not include these headers of the machine:\n  ${text}")
endif()
