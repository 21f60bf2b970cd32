# The library's floors: support/values, support/host, support/channels, support/run, each built on
# those before it in this list. A file of one floor may include the floors below it and its own,
# never one above; every include inside support/ names its floor. Run as a script (cmake -P) by
# the build's layer_check target, with SOURCE_DIR set, so that an include that climbs fails the
# build and names the file.
set(floors values host channels run)

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/support/*.h"
     "${SOURCE_DIR}/support/*.cpp")
set(faults "")
foreach(file IN LISTS files)
  if(NOT file MATCHES "^support/([a-z]+)/")
    string(APPEND faults "\n  ${file} lies on no floor: put it in one of support/{${floors}}")
    continue()
  endif()
  list(FIND floors "${CMAKE_MATCH_1}" own)
  if(own EQUAL -1)
    string(APPEND faults "\n  ${file} lies in support/${CMAKE_MATCH_1}, which is no floor")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
    if(NOT included MATCHES "^support/([a-z]+)/")
      string(APPEND faults "\n  ${file} includes \"${included}\": name the floor (support/FLOOR/...)")
      continue()
    endif()
    list(FIND floors "${CMAKE_MATCH_1}" theirs)
    if(theirs GREATER own)
      string(APPEND faults
             "\n  ${file} includes ${included}: the ${CMAKE_MATCH_1} floor is above ${file}'s")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "support/'s floors are crossed:${faults}")
endif()
