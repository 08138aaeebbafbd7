# Run by cpack on the staged tree, before it splits off the debug symbols: removes
# the compilers' .comment section (their version strings) from every program, as
# Debian's own stripping does; cpack's strips the symbols only.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(file ${staged})
  if(IS_SYMLINK ${file})
    continue()
  endif()
  file(READ ${file} magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND ${CPACK_DUODIGIT_OBJCOPY} --remove-section=.comment ${file}
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "objcopy could not remove .comment from ${file}")
    endif()
  endif()
endforeach()
