# Run at build time (cmake -DSOURCE_DIR=... -DSTAMP=... -P): fails when a file in
# solvers/ includes a core/ header, so that the solvers never come to depend on
# the driver.
file(GLOB files "${SOURCE_DIR}/solvers/*.h" "${SOURCE_DIR}/solvers/*.cpp")
foreach(file ${files})
  file(STRINGS "${file}" core_includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]core/")
  if(core_includes)
    message(FATAL_ERROR "${file}: ${core_includes}: solvers/ may not include core/")
  endif()
endforeach()
file(TOUCH "${STAMP}")
