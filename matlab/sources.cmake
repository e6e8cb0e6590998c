# The MATLAB/Octave front ends, listed once for every build that compiles them:
# the Octave modules (matlab/CMakeLists.txt), the stand-in tests (tests/matlab)
# and the fuzzers (fuzz/). Each front end is one folder whose .cpp files are
# globbed, so a file added to a front end joins all three builds at once.
#
# KELP_MEX_MODULES: one entry per module, target:function:folder. The folder
# under matlab/ holds that module alone (each module defines mexFunction); a
# comment-only <function>.m beside its sources is the module's help text and is
# installed with it.
set(KELP_MEX_MODULES
    kelpfit:train:train
    kelpcast:predict:predict
    kelpread:svmlight_read:read
    kelpwrite:svmlight_write:svmlight_write
    kelpmodelread:classifier_read:classifier_read
    kelpmodelwrite:classifier_write:classifier_write)

set(KELP_MATLAB_DIR ${CMAKE_CURRENT_LIST_DIR})
# What every module may link: the argument reading and the struct conversion.
file(GLOB KELP_MEX_SHARED_SOURCES CONFIGURE_DEPENDS ${KELP_MATLAB_DIR}/*.cpp)
# KELP_MEX_<FOLDER>_SOURCES per module, e.g. KELP_MEX_TRAIN_SOURCES.
foreach(module ${KELP_MEX_MODULES})
  string(REPLACE ":" ";" fields ${module})
  list(GET fields 2 folder)
  string(TOUPPER ${folder} name)
  file(GLOB KELP_MEX_${name}_SOURCES CONFIGURE_DEPENDS ${KELP_MATLAB_DIR}/${folder}/*.cpp)
endforeach()
