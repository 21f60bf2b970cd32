# The number tables on a host whose other tests are not built (the cross-built ARM ones): the
# tests of the number layer need neither an x87 nor the programs, so they are built here with
# GoogleTest from its source (Debian's libgtest-dev puts it in /usr/src/googletest), linked in
# like everything else of the build; .ci/arm.sh runs them under qemu-user.
set(PLOVEN_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "The GoogleTest source tree")
if(NOT EXISTS ${PLOVEN_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest source at ${PLOVEN_GOOGLETEST_SOURCE} (Debian: libgtest-dev)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${PLOVEN_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(ploven_number_tables number_test extended_test decimal_test big_natural_test)
foreach(name ${ploven_number_tables})
  add_executable(${name} EXCLUDE_FROM_ALL tests/${name}.cpp tests/stop_guard.cpp)
  target_link_libraries(${name} PRIVATE ploven_support GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/number-tables)
endforeach()
add_custom_target(number_tables DEPENDS ${ploven_number_tables})
