# tw_version_probes(<prefix> <source> [<library>...]): two builds of a small program that knows
# its own version, as the installed one (the project's) and as a newer one (9.0.0), named
# <prefix>_installed and <prefix>_newer. The updater's tests replace a copy of the installed one
# with the signed newer one and start it.
function(tw_version_probes prefix source)
  foreach(probe installed:${PROJECT_VERSION} newer:9.0.0)
    string(REPLACE ":" ";" parts ${probe})
    list(GET parts 0 name)
    list(GET parts 1 version)
    add_executable(${prefix}_${name} ${source})
    target_compile_definitions(${prefix}_${name} PRIVATE TW_PROBE_VERSION="${version}")
    if(ARGN)
      target_include_directories(${prefix}_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
      target_link_libraries(${prefix}_${name} PRIVATE ${ARGN})
    endif()
  endforeach()
endfunction()
