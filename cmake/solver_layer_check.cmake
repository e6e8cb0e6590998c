# Run at build time (cmake -DSOURCE_DIR=... -DSTAMP=... -P): fails when a file in
# solvers/ includes a core/ header other than the records the solver layer
# compiles itself, so that the solvers never come to depend on the driver.
file(GLOB files "${SOURCE_DIR}/solvers/*.h" "${SOURCE_DIR}/solvers/*.cpp")
foreach(file ${files})
  file(STRINGS "${file}" core_includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]core/")
  list(FILTER core_includes EXCLUDE REGEX "core/records\\.h")
  if(core_includes)
    message(FATAL_ERROR "${file}: ${core_includes}: solvers/ may include only core/records.h of core/")
  endif()
endforeach()
file(TOUCH "${STAMP}")
