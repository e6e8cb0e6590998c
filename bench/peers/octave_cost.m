% octave-cli --no-history octave_cost.m MEX_DIR TRAIN.bin OUT.csv REPEATS
%
% The cost of MATLAB-side train against the bare solve: times train (type 3,
% default C and eps) on the benchmark's training file, in both instance
% layouts, and with a tolerance so loose that the solver stops after one pass
% (-e 1e10), so that train's import (transpose, building the rows, the bias
% entries) can be told apart from the solve:
%
%   import ~ t(train, -e 1e10) - t(one pass of the bare solve)
%   import ~ t(train, defaults) - t(bare solve, defaults)
%
% the bare solves being timed by peers_ours on the same file. Peak memory is
% VmHWM of this process, reset through /proc/self/clear_refs before each call
% (so it starts at the resident size, VmRSS, with the data loaded), against the
% bytes of the sparse matrix handed to train. Writes
% "what,seconds_or_bytes" lines to OUT.csv.
args = argv();
addpath(args{1});
path = args{2}; out = fopen(args{3}, 'w'); repeats = str2double(args{4});

fid = fopen(path, 'r');
assert(strcmp(fread(fid, 8, 'char=>char')', 'KELPCSR1'));
header = fread(fid, 3, 'int64');
rows = header(1); columns = header(2); nonzeros = header(3);
labels = fread(fid, rows, 'int32=>double');
row_start = fread(fid, rows + 1, 'int64=>double');
column = fread(fid, nonzeros, 'int32=>double');
value = fread(fid, nonzeros, 'float64=>double');
fclose(fid);
row = repelem((1:rows)', diff(row_start));
clear row_start;
X = sparse(row, column, value, rows, columns);
clear row column value;
info = whos('X');
fprintf(out, 'matrix_bytes,%d\nnonzeros,%d\nrows,%d\n', info.bytes, nonzeros, rows);

function kb = status_kb(key)
  text = fileread('/proc/self/status');
  kb = str2double(regexp(text, [key ':\s*(\d+)'], 'tokens', 'once'){1});
end
function kb = peak_kb()
  kb = status_kb('VmHWM');
end
function reset_peak()
  fid = fopen('/proc/self/clear_refs', 'w');
  fprintf(fid, '5');
  fclose(fid);
end

fprintf(out, 'load_peak_kb,%d\nresident_before_kb,%d\n', peak_kb(), status_kb('VmRSS'));
cases = {'train_default', '-s 3', false; 'train_one_pass', '-s 3 -e 1e10', false};
Xt = [];
for c = 1:size(cases, 1)
  best = Inf;
  for r = 1:repeats
    reset_peak();
    base = status_kb('VmRSS');
    tic; model = train(labels, X, cases{c, 2}); t = toc;
    best = min(best, t);
    peak = peak_kb();
    clear model;
  end
  fprintf(out, '%s,%.6f\n%s_rss_before_kb,%d\n%s_peak_kb,%d\n', cases{c, 1}, best, cases{c, 1}, base, ...
          cases{c, 1}, peak);
end
% The 'col' layout skips the transpose: the instances are the columns.
Xt = X'; clear X;
best = Inf;
for r = 1:repeats
  reset_peak();
  base = status_kb('VmRSS');
  tic; model = train(labels, Xt, '-s 3', 'col'); t = toc;
  best = min(best, t);
  peak = peak_kb();
  clear model;
end
fprintf(out, 'train_col_default,%.6f\ntrain_col_default_rss_before_kb,%d\ntrain_col_default_peak_kb,%d\n', ...
        best, base, peak);
fprintf(out, 'process_peak_kb,%d\n', peak_kb());
fclose(out);
