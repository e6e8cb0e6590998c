# Sourced by run_fuzzers.sh and fuzz_campaign.sh, so that the test command's
# fuzz stage and the long campaigns run the same build with the same sanitizer
# settings: builds every libFuzzer target (clang++, -DKELP_FUZZ=ON) in
# $build (build/fuzz), whose fuzzers.txt lists them, one "name executable"
# line each.
build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELP_FUZZ=ON -DKELP_TESTS=OFF -DKELP_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target kelp_fuzzers -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
