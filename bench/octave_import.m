% octave-cli --no-history bench/octave_import.m MEX_DIR LAYOUT OUT.csv [ROWS PER_ROW COLUMNS REPEATS]
%
% The import of train and predict inside Octave, on a generated sparse matrix
% (default 10^6 rows of 21 non-zeros over 10^5 columns, uniform columns and
% values, labels from a planted hyperplane), in one LAYOUT: rows (one instance
% per row) or col (the transpose, with 'col'). One layout per process, so that
% neither inherits the heap the other left resident:
%
%   memory  growth of the process's peak resident size (VmHWM, reset through
%           /proc/self/clear_refs just before the call) during a default
%           train(y, X, '-s 3'), as a multiple of the matrix's own bytes;
%   import  train(y, X, '-s 3 -c 0'): the import runs in full, then the
%           parameter check refuses C = 0, so the call is the import alone;
%           its share of the default -s 3 train;
%   predict the time of [labels, accuracy] = predict(y, X, model).
%
% Times are the best of REPEATS (default 3). Writes "what,value" lines to
% OUT.csv; the machine's load goes beside them (bench/octave_import.sh).
args = argv();
addpath(args{1});
layout = args{2};
out = fopen(args{3}, 'a');
numbers = [1e6, 21, 1e5, 3];
for k = 4:numel(args)
  numbers(k - 3) = str2double(args{k});
end
[n_rows, per_row, columns, repeats] = deal(numbers(1), numbers(2), numbers(3), numbers(4));

function kb = status_kb(key)
  text = fileread('/proc/self/status');
  kb = str2double(regexp(text, [key ':\s*(\d+)'], 'tokens', 'once'){1});
end
function reset_peak()
  fid = fopen('/proc/self/clear_refs', 'w');
  fprintf(fid, '5');
  fclose(fid);
end
% Best time of repeats calls, the peak growth (kB) and the result of the last.
function [best, growth_kb, result] = measure(call, repeats)
  best = Inf;
  for r = 1:repeats
    result = [];
    reset_peak();
    before = status_kb('VmRSS');
    tic;
    result = call();
    best = min(best, toc);
    growth_kb = status_kb('VmHWM') - before;
  end
end

rand('seed', 17);
randn('seed', 17);
X = sparse(repelem((1:n_rows)', per_row), randi(columns, n_rows * per_row, 1), ...
           rand(n_rows * per_row, 1), n_rows, columns);
w = randn(columns, 1);
score = X * w;
y = 2 * (score > median(score)) - 1;
clear score w;
word = {};
if strcmp(layout, 'col')
  X = X';
  word = {'col'};
end
info = whos('X');
fprintf(out, 'rows,%d\ncolumns,%d\nnonzeros,%d\n', n_rows, columns, nnz(X));
fprintf(out, '%s_matrix_bytes,%d\n', layout, info.bytes);

[t_train, growth, model] = measure(@() train(y, X, '-s 3', word{:}), 1);
fprintf(out, '%s_train_s3,%.4f\n%s_train_s3_growth_kb,%d\n', layout, t_train, layout, growth);
[t_import, growth] = measure(@() train(y, X, '-s 3 -c 0', word{:}), repeats);
fprintf(out, '%s_import,%.4f\n%s_import_growth_kb,%d\n', layout, t_import, layout, growth);
[t_predict, growth] = measure(@() predict(y, X, model, '', word{:}), repeats);
fprintf(out, '%s_predict,%.4f\n%s_predict_growth_kb,%d\n', layout, t_predict, layout, growth);
fclose(out);
