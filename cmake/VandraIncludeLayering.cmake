# The include layering of the README's Layers table, checked from the sources as they stand
# (nothing is built), and the check itself on a small tree with wrong includes.
if(VANDRA_TESTS)
  add_test(NAME IncludeLayering
           COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                   -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludeLayering.cmake)
  add_test(NAME IncludeLayeringCheck
           COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                   -P ${PROJECT_SOURCE_DIR}/cmake/tests/CheckIncludeLayeringTest.cmake)
  set_tests_properties(IncludeLayering IncludeLayeringCheck PROPERTIES TIMEOUT 120)
endif()
