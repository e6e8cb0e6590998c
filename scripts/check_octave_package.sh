#!/usr/bin/env bash
# Builds the Octave package (scripts/make_octave_package.sh), installs it with
# Octave's own pkg install into a throwaway folder, loads it and checks that
# train, predict and the other modules work with their help, then runs the
# Octave suite against the installed modules (but for the test files that run
# the shell tools, which the package does not hold). Nothing is registered outside
# the throwaway folder: as root, pkg install would write Octave's global package
# list, so it runs with -local, with pkg prefix and pkg local_list (and HOME)
# inside the folder; the global list is compared before and after.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tarball=$(scripts/make_octave_package.sh "$scratch/dist")
echo "package: built $(basename "$tarball")"

octave_in_scratch() {  # code
  HOME=$scratch/home OMP_NUM_THREADS=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)} \
    octave-cli --no-gui --quiet --no-history --no-init-file --eval "$1"
}
mkdir -p "$scratch/home"
global_list=$(octave_in_scratch "disp(pkg('global_list'))")
fingerprint() { if [ -e "$global_list" ]; then md5sum <"$global_list"; else echo absent; fi; }
before=$(fingerprint)

throwaway="pkg('prefix', '$scratch/packages', '$scratch/packages'); pkg('local_list', '$scratch/octave_packages');"
if ! octave_in_scratch "$throwaway pkg('install', '-local', '$tarball')" >"$scratch/install.log" 2>&1; then
  cat "$scratch/install.log"
  echo "package: pkg install FAILED"
  exit 1
fi
echo "package: installed into a throwaway prefix"

octave_in_scratch "$throwaway pkg('load', 'kelp');
  here = fileparts(which('train'));
  assert(strncmp(here, '$scratch/packages', numel('$scratch/packages')), 'train is from %s', here);
  modules = dir(fullfile(here, '*.mex'));
  names = regexprep({modules.name}, '\\.mex$', '');
  assert(all(ismember({'train', 'predict', 'svmlight_read'}, names)), 'modules: %s', strjoin(names));
  for name = names
    [~, ~, kind] = fileparts(which(name{1}));
    assert(strcmp(kind, '.mex'), '%s is a %s file', name{1}, kind);
    assert(numel(evalc(['help ' name{1}])) > 500, 'help %s prints no text', name{1});
  end
  printf('package: %s with their help\n', strjoin(names, ', '));
  [y, X] = svmlight_read('$root/data/names.svm');
  model = train(y(1:6400), X(1:6400, :), '-s 0 -c 4 -e 0.1');
  [labels, accuracy, p] = predict(y(6401:end), X(6401:end, :), model, '-b 1');
  assert(accuracy > 80 && isequal(size(p), [numel(labels) 2]), 'accuracy %g', accuracy);
  printf('package: pkg load kelp, help, train and predict work (held-out accuracy %.2f%%)\n', accuracy);
  % The suite, file by file, but for the files that drive kelp-train or
  % kelp-predict: the package holds the modules, not the shell tools.
  cd('$root/tests/octave');
  failed = 0;
  skipped = {};
  for file = dir('test_*.m')'
    [~, suite] = fileparts(file.name);
    if ! isempty(regexp(fileread(file.name), 'kelp-(train|predict)', 'once'))
      skipped{end + 1} = suite;
      continue;
    end
    failed = failed + run_all(here, '$root', suite);
  end
  printf('package: Octave suite on the installed modules: %d failed (%s skipped: they run the shell tools)\n', ...
         failed, strjoin(skipped, ', '));
  exit(failed);" >"$scratch/check.log" 2>&1 || {
  cat "$scratch/check.log"
  echo "package: the check through the installed package FAILED"
  exit 1
}
grep '^package: ' "$scratch/check.log"
echo "package: $(awk '/^[0-9]+ passed, [0-9]+ failed$/ { passed += $1 } END { print passed }' \
  "$scratch/check.log") cases of the suite passed on the installed modules"

if [ "$(fingerprint)" != "$before" ]; then
  echo "package: FAILED: Octave's global package list $global_list changed"
  exit 1
fi
echo "package: global package list untouched ($global_list: $before)"
