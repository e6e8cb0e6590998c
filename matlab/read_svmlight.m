function [labels, instances, comments] = read_svmlight(filename, nr_feature)
% READ_SVMLIGHT  Read a data file in SVMlight text format.
%   [labels, instances] = read_svmlight(filename) returns the labels as an
%   l-by-1 double column and the instances as an l-by-n sparse double
%   matrix (one instance per row), n being the largest feature index.
%   [labels, instances] = read_svmlight(filename, nr_feature) makes the
%   matrix nr_feature columns wide (a larger index is an error), so that a
%   test file lines up with its training file.
%   [labels, instances, comments] = ... also returns, per instance, the
%   text after '#' (empty when there is none), as an l-by-1 cell array.
%
%   A line is:  label index:value index:value ... [# comment]
%   with whole indices from 1, each at most once per line. Empty lines and
%   lines holding only a comment are skipped; a qid:n token is ignored.
%   A malformed line raises an error naming the file and the line number.
%   Stored zeros (index:0) are dropped, as sparse matrices do.

  if nargin < 1 || ~ischar(filename)
    error('read_svmlight: the file name must be a character array');
  end
  lines = regexp(fileread(filename), '\r?\n', 'split')';

  % Whole-array regexp calls: a per-line loop is many times slower.
  bodies = regexprep(lines, '#.*$', '');
  comments = strtrim(regexprep(lines, '^[^#]*#?', ''));
  bodies = regexprep(bodies, '(^|\s)qid:\S*', ' ');

  keep = ~cellfun('isempty', regexp(bodies, '\S', 'once'));
  line_numbers = find(keep);
  bodies = bodies(keep);
  comments = comments(keep);

  number = '[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?';
  grammar = ['^\s*' number '(\s+\d+:' number ')*\s*$'];
  bad = find(cellfun('isempty', regexp(bodies, grammar, 'once')), 1);
  if ~isempty(bad)
    error('read_svmlight: %s line %d: expected "label index:value ...", got "%s"', ...
          filename, line_numbers(bad), strtrim(bodies{bad}));
  end

  count = numel(bodies);
  bodies = reshape(bodies, count, 1);  % 0x1, not 0x0, for a file without data
  comments = reshape(comments, count, 1);
  labels = str2double(regexp(bodies, '\S+', 'match', 'once'));
  pairs = regexprep(bodies, '^\s*\S+', '');
  per_line = cellfun('length', regexp(pairs, ':'));
  values = sscanf(strrep(['' pairs{:}], ':', ' '), '%f');
  cols = values(1:2:end);
  vals = values(2:2:end);
  rows = zeros(0, 1);
  if ~isempty(cols)  % Octave's repelem fails on an empty count vector
    rows = repelem((1:count)', per_line(:));
  end

  if any(cols < 1)
    bad = rows(find(cols < 1, 1));
    error('read_svmlight: %s line %d: feature indices start at 1', filename, line_numbers(bad));
  end
  width = max([0; cols]);
  if nargin >= 2
    if width > nr_feature
      error('read_svmlight: %s has feature index %d, above nr_feature %d', ...
            filename, width, nr_feature);
    end
    width = nr_feature;
  end
  [~, first] = unique(rows + (cols - 1) * count);
  if numel(first) < numel(rows)
    repeated = setdiff(1:numel(rows), first);
    error('read_svmlight: %s line %d: feature %d occurs twice', filename, ...
          line_numbers(rows(repeated(1))), cols(repeated(1)));
  end
  instances = sparse(rows, cols, vals, count, width);
end
