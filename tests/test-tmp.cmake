# The tests' TMPDIR, one folder for the whole run (see tests/CMakeLists.txt).
# MODE=fresh makes FOLDER empty before the first test; MODE=check, after the
# last, fails when a test has left anything there. Either way the folder stays,
# empty, for a test program run again by hand with the TMPDIR that
# `ctest -N -V` shows.
if(MODE STREQUAL "fresh")
  file(REMOVE_RECURSE "${FOLDER}")
  file(MAKE_DIRECTORY "${FOLDER}")
  file(CHMOD "${FOLDER}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
elseif(MODE STREQUAL "check")
  # The glob's * takes names that begin with a dot too.
  file(GLOB left LIST_DIRECTORIES true RELATIVE "${FOLDER}" "${FOLDER}/*")
  foreach(entry IN LISTS left)
    file(REMOVE_RECURSE "${FOLDER}/${entry}")
  endforeach()
  if(left)
    list(JOIN left "\n  " listing)
    message(FATAL_ERROR "the tests left this in their TMPDIR, ${FOLDER} (now emptied):\n  ${listing}")
  endif()
else()
  message(FATAL_ERROR "MODE is fresh or check")
endif()
