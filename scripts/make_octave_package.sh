#!/usr/bin/env bash
# Builds kelp-VERSION.tar.gz, an Octave package of the modules in
# matlab/sources.cmake (KELP_MEX_MODULES) with their help files. Octave's own
# `pkg install kelp-VERSION.tar.gz` compiles it offline with mkoctfile (the
# package's src/Makefile) and `pkg load kelp` then puts train, predict,
# svmlight_read and the other modules on the path.
#
#   scripts/make_octave_package.sh [output_folder]    (default build/package)
#
# VERSION is the project version in CMakeLists.txt. Prints the tarball's path.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/package}

version=$(sed -n 's/^project(kelp VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "no project(kelp VERSION ...) in CMakeLists.txt" >&2; exit 1; }
# target:function:folder entries of the module table.
mapfile -t modules < <(sed -n '/^set(KELP_MEX_MODULES/,/)/p' matlab/sources.cmake |
                       grep -oE '[a-z_]+:[a-z_]+:[a-z_]+')
[ ${#modules[@]} -gt 0 ] || { echo "no modules in matlab/sources.cmake" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
package=$stage/kelp-$version
mkdir -p "$package/src" "$package/inst"

# Sources: the core, the solvers, the shared front-end code and every module's
# folder, each with its headers, in the tree's layout (the includes name it).
copy_sources() {  # folder
  mkdir -p "$package/src/$1"
  find "$1" -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.h' \) -exec cp {} "$package/src/$1/" \;
}
copy_sources core
copy_sources solvers
copy_sources matlab

functions=()
{
  cat <<'EOF'
# Written by scripts/make_octave_package.sh. Octave's pkg install runs make here
# with MKOCTFILE set; the modules are written into ../inst beside their help
# files, because Octave's help finds a module's .m text only in the module's
# own folder.
MKOCTFILE ?= mkoctfile
# As the CMake build: only mexFunction is exported, so modules loaded into one
# process never bind to each other's copy of the core.
OUR_CXXFLAGS := $(shell $(MKOCTFILE) -p CXXFLAGS) -std=c++17 -fvisibility=hidden -Wall -Wextra

CORE := $(patsubst %.cpp,%.o,$(wildcard core/*.cpp solvers/*.cpp))
SHARED := $(patsubst %.cpp,%.o,$(wildcard matlab/*.cpp))

# The front ends alone see the MEX header (the core never includes one); they
# name the shared front-end headers by their own names, as the CMake build allows.
matlab/%.o: FRONT_END = -Imatlab -include matlab/octave_mex_export.h
%.o: %.cpp
	CXXFLAGS='$(OUR_CXXFLAGS) $(FRONT_END)' $(MKOCTFILE) -I. -c -o $@ $<

exports.map:
	echo '{ global: mexFunction; local: *; };' > $@

EOF
  all=""
  for module in "${modules[@]}"; do
    IFS=: read -r _ function folder <<<"$module"
    if ! ls "matlab/$folder/"*.cpp >/dev/null 2>&1; then
      echo "matlab/$folder/ has no sources" >&2
      exit 1
    fi
    copy_sources "matlab/$folder"
    if [ -f "matlab/$folder/$function.m" ]; then cp "matlab/$folder/$function.m" "$package/inst/"; fi
    functions+=("$function")
    all="$all ../inst/$function.mex"
    echo "${function}_objects := \$(patsubst %.cpp,%.o,\$(wildcard matlab/$folder/*.cpp))"
    echo "../inst/$function.mex: \$(${function}_objects) \$(SHARED) \$(CORE) exports.map"
    printf '\t$(MKOCTFILE) --mex -o $@ $(%s_objects) $(SHARED) $(CORE) -Wl,--version-script=exports.map\n\n' \
      "$function"
  done
  echo "all:$all"
  echo ".DEFAULT_GOAL := all"
  echo ".PHONY: all"
} >"$package/src/Makefile"

# The licence: the repository's own file when there is one.
licence=""
for candidate in LICENSE.txt LICENSE COPYING; do
  if [ -f "$candidate" ]; then licence=$candidate; break; fi
done
if [ -n "$licence" ]; then
  cp "$licence" "$package/COPYING"
  licence_name="see COPYING"
else
  # pkg install requires a COPYING file; say plainly that none is granted here.
  cat >"$package/COPYING" <<'EOF'
The kelp repository this package was built from has no licence file.
No licence is stated for this package; ask its authors before redistributing it.
EOF
  licence_name="none stated (see COPYING)"
fi

date=$(git log -1 --format=%cs 2>/dev/null || date +%F)
cat >"$package/DESCRIPTION" <<EOF
Name: kelp
Version: $version
Date: $date
Author: the kelp developers
Maintainer: the kelp developers
Title: Large-scale linear classifiers
Description: Trains and applies linear classifiers (L2-regularised logistic
 regression, L2- and L1-loss support vector machines in the primal and the
 dual, the Crammer-Singer multi-class SVM, least squares, exponential loss)
 on sparse or full data: train, predict, and SVMlight and classifier files.
Depends: octave (>= 7.0.0)
License: $licence_name
EOF

{
  echo "kelp >> Large-scale linear classifiers"
  echo "Linear classifiers"
  for function in "${functions[@]}"; do echo " $function"; done
} >"$package/INDEX"

mkdir -p "$out"
tarball=$(cd "$out" && pwd)/kelp-$version.tar.gz
tar -C "$stage" -czf "$tarball" "kelp-$version"
echo "$tarball"
