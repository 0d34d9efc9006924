# The tests' TMPDIR, one folder for the whole run (see tests/CMakeLists.txt).
# MODE=fresh makes FOLDER empty before the first test; MODE=check, after the
# last, fails when a test has left anything there, and else removes it.
if(MODE STREQUAL "fresh")
  file(REMOVE_RECURSE "${FOLDER}")
  file(MAKE_DIRECTORY "${FOLDER}")
  file(CHMOD "${FOLDER}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
elseif(MODE STREQUAL "check")
  # The glob's * takes names that begin with a dot too.
  file(GLOB left LIST_DIRECTORIES true RELATIVE "${FOLDER}" "${FOLDER}/*")
  if(left)
    list(JOIN left "\n  " listing)
    message(FATAL_ERROR "the tests left this in their TMPDIR, ${FOLDER}:\n  ${listing}")
  endif()
  file(REMOVE_RECURSE "${FOLDER}")
else()
  message(FATAL_ERROR "MODE is fresh or check")
endif()
