# Every public header of the project compiles on its own (it includes what it uses) and after
# <X11/Intrinsic.h> (none of its names is spelled like one of X11's macros, such as None, Bool,
# True or Status). One tiny translation unit per header and case, all in one object library
# that only the PublicHeaders test builds; ccache keeps repeated runs cheap.

set(vandra_header_libraries toolkit math probdata specprobe_lib model motion project capture
    solver kxgrid widgets gl glw scene scenew editor editorw dialogs view3d app)

file(GLOB_RECURSE vandra_public_headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
     ${PROJECT_SOURCE_DIR}/*.h)
# Headers of the tests, benchmarks and fuzz harnesses, and of build trees inside the checkout,
# are not public.
list(FILTER vandra_public_headers EXCLUDE REGEX "(^|/)(tests|bench|fuzz|testsupport)/")
list(FILTER vandra_public_headers EXCLUDE REGEX "^build")
list(FILTER vandra_public_headers EXCLUDE REGEX "/CMakeFiles/")

set(vandra_header_units)
set(unit_dir ${PROJECT_BINARY_DIR}/public_headers)
foreach(header IN LISTS vandra_public_headers)
  string(MAKE_C_IDENTIFIER "${header}" stem)
  foreach(variant alone after_x11)
    set(unit ${unit_dir}/${variant}/${stem}.cpp)
    if(variant STREQUAL "alone")
      set(text "#include \"${header}\"\n")
    else()
      set(text "#include <X11/Intrinsic.h>\n#include \"${header}\"\n")
    endif()
    # Written only when the text changes, so that a new configure rebuilds nothing.
    file(CONFIGURE OUTPUT ${unit} CONTENT "${text}")
    list(APPEND vandra_header_units ${unit})
  endforeach()
endforeach()

add_library(public_headers OBJECT EXCLUDE_FROM_ALL ${vandra_header_units})
# Linked for the include paths and definitions the headers' own libraries pass on.
foreach(lib IN LISTS vandra_header_libraries)
  if(TARGET ${lib})
    target_link_libraries(public_headers PRIVATE ${lib})
  endif()
endforeach()

if(VANDRA_TESTS)
  add_test(NAME PublicHeaders
           COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target public_headers
                   --parallel 4)
  set_tests_properties(PublicHeaders PROPERTIES TIMEOUT 900 RUN_SERIAL TRUE)
endif()
