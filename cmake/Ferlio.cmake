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
        set_tests_properties(${exe}_xvfb PROPERTIES LABELS "${name};xvfb" TIMEOUT 300)
    endif()
endfunction()
