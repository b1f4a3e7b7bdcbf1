# SPDX-License-Identifier: GPL-3.0-or-later
# The fences of the two programs: a header put before every translation unit (-include) that
# poisons the names the program may not call, and a compiler launcher (fenced-compile) that
# refuses an object whose compiler read a header outside the program's allowed paths.
#
# fence_define(FENCE NAME HEADER ADVICE ALLOWED...) makes the INTERFACE library FENCE: NAME
# heads its messages, HEADER is the poison header, ADVICE says what to include instead, and
# ALLOWED are the paths below the source tree the program may read (a trailing / allows a
# folder). fence_apply(TARGET FENCE) puts TARGET behind it.
file(REAL_PATH ${CMAKE_SOURCE_DIR} fence_root)
set(fence_launcher ${CMAKE_CURRENT_LIST_DIR}/fenced-compile)

function(fence_define fence name header advice)
  set(allowed_file ${CMAKE_BINARY_DIR}/fences/${fence}.allowed)
  set(allowed ${ARGN})
  if(VELDRANIK_WEB)
    # The standard headers the web build adds (see the top CMakeLists.txt) are the library's.
    file(REAL_PATH ${CMAKE_BINARY_DIR} build_root)
    file(RELATIVE_PATH compat ${fence_root} ${build_root}/compat)
    list(APPEND allowed ${compat}/)
  endif()
  list(JOIN allowed "\n" allowed_text)
  file(WRITE ${allowed_file} "${allowed_text}\n")
  add_library(${fence} INTERFACE)
  target_compile_options(${fence} INTERFACE -include ${header})
  set_target_properties(${fence} PROPERTIES FENCE_LAUNCHER
    "${fence_launcher};${name};${header};${fence_root};${allowed_file};${advice};--")
endfunction()

function(fence_apply target fence)
  target_link_libraries(${target} PRIVATE ${fence})
  get_target_property(launcher ${fence} FENCE_LAUNCHER)
  get_target_property(own ${target} CXX_COMPILER_LAUNCHER)
  if(own)
    list(APPEND launcher ${own})
  endif()
  set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${launcher}")
endfunction()
