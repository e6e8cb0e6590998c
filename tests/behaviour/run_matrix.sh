#!/usr/bin/env bash
# Runs a fixed matrix of trainings and predictions with one build and keeps
# every output: model files, predictions, printed text (standard output and
# error), exit codes, and, when the build has the Octave modules, the model
# structs and printed text of train and predict. Two builds that agree on every
# file of this matrix behave the same for all seven types in the serial and the
# parallel mode (scripts/compare_behaviour.sh runs it for two revisions).
#
#   tests/behaviour/run_matrix.sh BUILD_DIR OUT_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
train=$build/tools/kelp-train
predict=$build/tools/kelp-predict

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The shipped two-class data, and a three-class copy (every third label 3) so
# that one-versus-rest and Crammer-Singer run on more than two classes.
cp "$root/data/names.svm" names.svm
awk '{ if (NR % 3 == 0) { $1 = "3" } print }' names.svm >three.svm
head -n 6400 names.svm >names_train.svm
tail -n +6401 names.svm >names_test.svm

option_sets=(
  ""
  "-n 4"
  "-c 8 -w1 2"
  "-B -1 -e 0.001"
  "-v 4"
  "-v 4 -n 3"
  "-v 3 -o oof.txt"
  "-v 3 -n 2 -o oof.txt"
  "-C 0.25:2"
  "-C 0.25:2 -n 3"
)

run() {  # name, command...
  local name=$1
  shift
  set +e
  "$@" >"$out/$name.out" 2>"$out/$name.err"
  echo $? >"$out/$name.status"
  set -e
}

for data in names three; do
  for type in 0 1 2 3 4 5 6; do
    index=0
    for options in "${option_sets[@]}"; do
      case=$data.s$type.o$index
      rm -f case.model oof.txt
      # shellcheck disable=SC2086
      run "$case.train" "$train" -s "$type" $options "$data.svm" case.model
      [ -f case.model ] && cp case.model "$out/$case.model"
      [ -f oof.txt ] && cp oof.txt "$out/$case.oof"
      if [ -f case.model ]; then
        run "$case.predict" "$predict" "$data.svm" case.model "$out/$case.pred"
        run "$case.predict-d" "$predict" -d 1 -n 3 "$data.svm" case.model "$out/$case.pred-d"
        [ "$type" = 0 ] && run "$case.predict-b" "$predict" -b 1 "$data.svm" case.model "$out/$case.pred-b"
      fi
      index=$((index + 1))
    done
  done
done
# Held-out prediction and a quiet run.
run split.train "$train" -s 0 -c 4 -q names_train.svm split.model
cp split.model "$out/split.model"
run split.predict "$predict" -b 1 names_test.svm split.model "$out/split.pred"

[ -d "$build/mex" ] && command -v octave-cli >/dev/null || exit 0
cat >matrix.m <<'OCT'
addpath(getenv('KELP_MEX'));
[y, X] = svmlight_read('names.svm');
y3 = y; y3(3:3:end) = 3;
sets = {'', '-n 4', '-c 8 -w1 2', '-B -1 -e 0.001', '-v 4', '-v 3 -n 2', '-C 0.25:2', '-C 0.25:2 -n 3'};
data = {y, y3};
f = fopen(fullfile(getenv('KELP_OUT'), 'octave.txt'), 'w');
for d = 1:2
  for s = 0:6
    for o = 1:numel(sets)
      opts = sprintf('-s %d %s', s, sets{o});
      fprintf(f, '== data %d, %s\n', d, opts);
      a = []; b = []; c = [];
      try
        if any(strfind(opts, '-C'))
          text = evalc('[a, b] = train(data{d}, X, opts);');
        elseif isempty(strfind(opts, '-v'))
          text = evalc('a = train(data{d}, X, opts);');
        else
          text = evalc('[a, b, c] = train(data{d}, X, opts);');
        end
      catch err
        text = ['error: ' err.message];
      end
      fprintf(f, '%s\n', text);
      if isstruct(a)
        names = fieldnames(a);
        for k = 1:numel(names)
          fprintf(f, '%s:', names{k}); fprintf(f, ' %.17g', a.(names{k})); fprintf(f, '\n');
        end
        popts = '';
        if s == 0, popts = '-b 1'; end
        ptext = evalc('[l, acc, p] = predict(data{d}, X, a, popts);');
        fprintf(f, '%s\n', ptext);
        fprintf(f, ' %.17g', l, acc, p); fprintf(f, '\n');
      else
        fprintf(f, ' %.17g', a, b, c); fprintf(f, '\n');
      end
    end
  end
end
fclose(f);
OCT
KELP_MEX=$build/mex KELP_OUT=$out octave-cli --no-gui --quiet --no-history matrix.m \
  >"$out/octave.out" 2>"$out/octave.err" || echo "octave exit $?" >>"$out/octave.err"
