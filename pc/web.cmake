# SPDX-License-Identifier: GPL-3.0-or-later
# The machine for the browser (see CMakeLists.txt): the host's sources, and what the build
# takes from the Linux build, whose generators are host tools: the glyphs, named by
# PC_HOST_BUILD (web/build.sh passes build/).
set(PC_HOST_BUILD ${CMAKE_SOURCE_DIR}/build CACHE PATH "The Linux build whose generated files the web build takes")
set(font_data ${PC_HOST_BUILD}/pc/font_data.cpp)
if(NOT EXISTS ${font_data})
  message(FATAL_ERROR "no ${font_data}: build for Linux first (tools/build web does)")
endif()
set(host_sources host/web/futex_web.cpp host/web/process_web.cpp host/web/spawn_web.cpp
                 host/web/sleep_web.cpp host/web/robust_mutex_web.cpp)
set(adapter_storage hardware/adapter_web.cpp)
set(console_streams dos/console_streams_web.cpp)

# What every program of the machine carries for the page (browser/web_screen.cpp), and how
# it is linked: one module each, made afresh for every run (MODULARIZE), single-threaded,
# its waits handing the thread back to the browser (ASYNCIFY).
function(web_screen_library)
  add_library(pc_web_screen OBJECT browser/web_screen.cpp browser/voice_wave.cpp)
  target_link_libraries(pc_web_screen PRIVATE pc_monitor pc_speaker veldranik_warnings)
endfunction()

# web_program(TARGET [FACTORY]): FACTORY, create_TARGET unless given, is the global the page
# calls to make an instance (create_ridireri for machine/ridireri.js).
function(web_program target)
  set(factory create_${target})
  if(ARGC GREATER 1)
    set(factory ${ARGV1})
  endif()
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:pc_web_screen>)
  set(exports _main,_malloc,_free)
  target_link_options(${target} PRIVATE
    -sMODULARIZE=1 -sEXPORT_NAME=${factory} -sENVIRONMENT=web -sINVOKE_RUN=0
    -sEXIT_RUNTIME=1 -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536 -sALLOW_MEMORY_GROWTH=1
    -sFORCE_FILESYSTEM=1 -lproxyfs.js -sEXPORTED_FUNCTIONS=${exports}
    "-sEXPORTED_RUNTIME_METHODS=ccall,FS,PROXYFS,ENV,UTF8ToString,stringToUTF8,lengthBytesUTF8"
    -sDYNAMIC_EXECUTION=0 -sTEXTDECODER=2)
  target_link_libraries(${target} PRIVATE pc_speaker)
endfunction()
