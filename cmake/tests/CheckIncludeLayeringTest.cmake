# The include-layering check on a small tree whose README table it reads: it must fail and name
# exactly the four includes that run against that table (an include of a higher folder, in code
# and in a test; a higher folder's include from a headless one; Motif in a headless folder),
# leaving alone Xlib, Xt in test code, the test support of a lower folder and the rows of a
# later section.
#   cmake -DSOURCE_DIR=<checkout> -P cmake/tests/CheckIncludeLayeringTest.cmake
set(tree "${SOURCE_DIR}/cmake/tests/layering")
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree}
                        -P ${SOURCE_DIR}/cmake/CheckIncludeLayering.cmake
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(output "${out}${err}")
if(status EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with four wrong includes:\n${output}")
endif()
set(expected
  "low/Base.h: includes \"high/Top.h\" of high/, which low/ may not include"
  "low/tests/BaseTest.cpp: includes \"high/testsupport/Harness.h\" of high/, which low/ may not include"
  "headless/Model.cpp: includes \"high/Top.h\" of high/, which headless/ may not include"
  "headless/Model.cpp: includes <Xm/Xm.h>, headless/ is free of Xt and Motif"
  "4 include(s) run against the Layers table of README.md")
foreach(line IN LISTS expected)
  string(FIND "${output}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "missing from the check's output: ${line}\n--- output:\n${output}")
  endif()
endforeach()
string(REGEX MATCHALL "may not include|is free of Xt and Motif" reports "${output}")
list(LENGTH reports count)
if(NOT count EQUAL 4)
  message(FATAL_ERROR "expected four reports, got ${count}:\n${output}")
endif()
message("the check names the four wrong includes of the small tree")
