# Measures what a user downloads: the application folder and the update site's program package made
# from it, each against its limit in bytes. Run by ctest with -D BUILD, SITE_TOOL, WORK, APP_LIMIT and
# BIN_LIMIT set.
file(GLOB_RECURSE files LIST_DIRECTORIES false ${BUILD}/app/*)
set(app_size 0)
foreach(file ${files})
    if(NOT IS_SYMLINK ${file})
        file(SIZE ${file} size)
        math(EXPR app_size "${app_size} + ${size}")
    endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
# The site is signed as a published one is, with a key made for this check alone.
get_filename_component(tools ${SITE_TOOL} DIRECTORY)
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND /usr/bin/python3 ${tools}/make_update_key.py ${WORK}/check.key
    RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
    message(FATAL_ERROR "make_update_key.py failed: ${failed}")
endif()
execute_process(COMMAND /usr/bin/python3 ${SITE_TOOL} ${BUILD} 0.0.0.1 ${WORK}/site --languages eng
    --key ${WORK}/check.key RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
    message(FATAL_ERROR "make_update_site.py failed: ${failed}")
endif()
file(GLOB bin ${WORK}/site/eng/bin-*.zip)
if(NOT bin)
    message(FATAL_ERROR "the update site holds no program package")
endif()
file(SIZE ${bin} bin_size)
file(REMOVE_RECURSE ${WORK})

message(STATUS "application folder: ${app_size} bytes (limit ${APP_LIMIT})")
message(STATUS "program package: ${bin_size} bytes (limit ${BIN_LIMIT})")
if(app_size GREATER APP_LIMIT OR bin_size GREATER BIN_LIMIT)
    message(FATAL_ERROR "the application folder or the program package is over its limit")
endif()
