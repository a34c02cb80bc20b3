# Build helpers shared by every subsystem.
#
# A subsystem folder is one static library made of every .cpp below it except its tests/ folder,
# and one test executable made of tests/*.cpp. Tests in files named *_xvfb_test.cpp need a real
# X server and run under xvfb-run; all others run offscreen.

function(ferlio_library name)
    cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    list(FILTER sources EXCLUDE REGEX "/tests/")
    foreach(pattern ${ARG_EXCLUDE})
        list(FILTER sources EXCLUDE REGEX "${pattern}")
    endforeach()
    set(cpp_sources ${sources})
    list(FILTER cpp_sources INCLUDE REGEX "\\.cpp$")
    if(cpp_sources)
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    endif()
endfunction()

function(ferlio_tests name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(NOT test_sources)
        return()
    endif()
    set(exe ${name}_tests)
    add_executable(${exe} ${test_sources})
    target_link_libraries(${exe} PRIVATE ${name} ${ARG_DEPS} ferlio_test_support GTest::gmock)
    target_compile_definitions(${exe} PRIVATE
        FERLIO_SOURCE_DIR="${PROJECT_SOURCE_DIR}" FERLIO_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${exe}
        TEST_FILTER "-*Xvfb*"
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${name} TIMEOUT 300)
    file(GLOB xvfb_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_xvfb_test.cpp)
    if(xvfb_sources)
        add_test(NAME ${exe}_xvfb
            COMMAND xvfb-run -a -s "-screen 0 1024x768x24"
                    env QT_QPA_PLATFORM=xcb $<TARGET_FILE:${exe}> --gtest_filter=*Xvfb*)
        # One process runs every X test of the subsystem in turn: mainwindow's take over 200 s under load.
        set_tests_properties(${exe}_xvfb PROPERTIES LABELS "${name};xvfb" TIMEOUT 900)
    endif()
endfunction()

# A binary of the application folder, made lean after every link outside Debug builds: its DWARF goes
# to build/debug/<file>.debug, which a debug link names for gdb; its text map, made by mapgen, stays
# beside it in build/debug/ for developers; and the function and line data that crash reports name
# travel inside the binary in the compact form, as its "JCLDEBUG" section (not loaded at run time).
set(FERLIO_DEBUG_DIR ${CMAKE_BINARY_DIR}/debug)
function(ferlio_ship_lean target)
    if(CMAKE_BUILD_TYPE STREQUAL "Debug")
        return()
    endif()
    set(binary $<TARGET_FILE:${target}>)
    set(kept ${FERLIO_DEBUG_DIR}/$<TARGET_FILE_NAME:${target}>)
    file(RELATIVE_PATH link ${FERLIO_APP_DIR} ${FERLIO_DEBUG_DIR})
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory ${FERLIO_DEBUG_DIR}
        COMMAND mapgen ${binary} ${kept}.map ${kept}.jdbg
        COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${binary} ${kept}.debug
        COMMAND debuglink ${kept}.debug ${link}/$<TARGET_FILE_NAME:${target}>.debug ${kept}.debuglink
        COMMAND ${CMAKE_OBJCOPY} --strip-debug --remove-section .gnu_debuglink --remove-section JCLDEBUG
                --add-section .gnu_debuglink=${kept}.debuglink
                --add-section JCLDEBUG=${kept}.jdbg --set-section-flags JCLDEBUG=noload,readonly ${binary}
        COMMENT "Making ${target} lean: DWARF and map to ${FERLIO_DEBUG_DIR}" VERBATIM)
    add_dependencies(${target} mapgen debuglink)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:mapgen> $<TARGET_FILE:debuglink>)
endfunction()

# Stamps the time of every link of `target` into its .ferlio_linktime section (the program's
# compilation date in crash reports; platform/system/link_time_stamp.h), in place: same size.
function(ferlio_stamp_link_time target)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.linktime)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -DOUT=${stamp} -P ${PROJECT_SOURCE_DIR}/cmake/write_link_time.cmake
        COMMAND ${CMAKE_OBJCOPY} --update-section .ferlio_linktime=${stamp} $<TARGET_FILE:${target}>
        COMMENT "Stamping the link time of ${target}" VERBATIM)
endfunction()

# The loader resolves each symbol of every library by searching the program's needed libraries in
# the order they are listed, and nearly all lookups end in Qt or the C and C++ runtimes. Listed after
# our dozen other libraries, they cost a start some 3 M instructions in the loader.
function(ferlio_link_runtime_first target)
    target_link_options(${target} PRIVATE "LINKER:--push-state,--no-as-needed"
        $<TARGET_FILE:Qt6::Widgets> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Core>
        -lstdc++ -l:libc.so.6 "LINKER:--pop-state")
endfunction()
