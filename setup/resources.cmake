# The executable's Windows resources: icon group 32512, version block and
# manifest, all in language 1033. Every version comes from the one setup
# version; the icon is the bundle icon that the configuration document names.
#   quibrel_add_resources(<target>)   (Windows build only; elsewhere a no-op)

if(QUIBREL_WINDOWS)
  enable_language(RC)
endif()

set(QUIBREL_RC_TEMPLATE "${CMAKE_CURRENT_LIST_DIR}/quibrel-setup.rc.in")
set(QUIBREL_RC_MANIFEST "${CMAKE_CURRENT_LIST_DIR}/quibrel-setup.manifest")

# The icon path in the configuration is relative to the document's own folder.
string(JSON quibrel_rc_icon ERROR_VARIABLE quibrel_rc_icon_error
       GET "${QUIBREL_CONFIGURATION}" bundle icons 0)
if(quibrel_rc_icon_error)
  set(quibrel_rc_icon "../native/icons/icon.ico")
endif()
cmake_path(ABSOLUTE_PATH quibrel_rc_icon BASE_DIRECTORY "${PROJECT_SOURCE_DIR}/setup" NORMALIZE
           OUTPUT_VARIABLE QUIBREL_RC_ICON)
unset(quibrel_rc_icon)
unset(quibrel_rc_icon_error)

function(quibrel_add_resources target)
  if(NOT QUIBREL_WINDOWS)
    return()
  endif()
  set(script "${CMAKE_BINARY_DIR}/generated/resources/quibrel-setup.rc")
  configure_file("${QUIBREL_RC_TEMPLATE}" "${script}" @ONLY)
  target_sources(${target} PRIVATE "${script}")
  # windres does not report the files it reads.
  set_source_files_properties("${script}" TARGET_DIRECTORY ${target}
    PROPERTIES OBJECT_DEPENDS "${QUIBREL_RC_ICON};${QUIBREL_RC_MANIFEST}")
endfunction()
