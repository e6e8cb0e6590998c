function cases = test_read_svmlight(context)
% matlab/read_svmlight.m, and the dataset shipped in data/.
  cases = {
    'well-formed files give labels, sparse rows and comments', @() well_formed()
    'malformed lines raise an error naming the line', @() malformed()
    'nr_feature widens the matrix and refuses larger indices', @() nr_feature()
    'the shipped names dataset has its documented shape', @() shipped_dataset(context)
  };
end

function well_formed()
  %  file text                                    labels       instances                   comments
  table = {
    "1 1:2 3:4\n-1 2:1 # hi\n",                  [1; -1],     [2 0 4; 0 1 0],             {''; 'hi'}
    "\n# a comment line\n+2 qid:3 4:0.5\n\n",    2,           [0 0 0 0.5],                {''}
    "1 1:2 3:4 \r\n2\r\n",                       [1; 2],      [2 0 4; 0 0 0],             {''; ''}
    "-1.5e0 3:-2.5e-1 1:7 # x # y\n",            -1.5,        [7 0 -0.25],                {'x # y'}
    "3 2:0 1:1\n",                               3,           [1 0],                      {''}
    "1 1:1",                                     1,           1,                          {''}
    "",                                          zeros(0, 1), zeros(0, 0),                cell(0, 1)
  };
  for k = 1:rows(table)
    [text, labels, instances, comments] = table{k, :};
    [y, X, c] = read_text(text);
    what = undo_string_escapes(text);
    assert(isequal(y, labels), '"%s": labels %s', what, mat2str(y));
    assert(issparse(X) && isa(X, 'double') && isequal(full(X), instances), ...
           '"%s": instances %s', what, mat2str(full(X)));
    assert(isequal(c, comments), '"%s": comments', what);
  end
end

function malformed()
  %  file text                      the error names
  table = {
    "1 1:2\n1 1:2 3:\n",           'line 2'
    "1 1:2 x\n",                   'line 1'
    "a 1:2\n",                     'line 1'
    "1:2 3:4\n",                   'line 1'
    "1 0:2\n",                     'start at 1'
    "1 1.5:2\n",                   'line 1'
    "1 -3:2\n",                    'line 1'
    "\n\n1 2:1 2:3\n",             'line 3: feature 2 occurs twice'
    "1 inf:1\n",                   'line 1'
  };
  for k = 1:rows(table)
    [text, expected] = table{k, :};
    try
      read_text(text);
      raised = '';
    catch err
      raised = err.message;
    end
    assert(~isempty(strfind(raised, expected)), '"%s": raised "%s", expected "%s"', ...
           undo_string_escapes(text), raised, expected);
  end
end

function nr_feature()
  [~, X] = read_text("1 2:1\n", 5);
  assert(isequal(size(X), [1 5]), 'size %s', mat2str(size(X)));
  try
    read_text("1 7:1\n", 5);
    error('an index above nr_feature was accepted');
  catch err
    assert(~isempty(strfind(err.message, 'above nr_feature 5')), '%s', err.message);
  end
end

function shipped_dataset(c)
  [y, X, names] = read_svmlight(fullfile(c.source_dir, 'data', 'names.svm'));
  assert(isequal(size(X), [8003, 4231]) && isequal(unique(y)', [1 2]), 'shape %s', mat2str(size(X)));
  assert([sum(y == 1), sum(y == 2)] == [4525, 3478], 'class sizes');
  assert(all(abs(sum(X .^ 2, 2) - 1) < 1e-4), 'rows are not of unit length');
  assert(numel(unique(lower(names))) == numel(names), 'a name occurs twice');
  grams = strsplit(strtrim(fileread(fullfile(c.source_dir, 'data', 'names.features'))), "\n");
  assert(numel(grams) == columns(X), '%d n-grams for %d features', numel(grams), columns(X));
end

function [y, X, c] = read_text(text, varargin)
  file = tempname();
  cleanup = onCleanup(@() delete(file));
  handle = fopen(file, 'w');
  fwrite(handle, text);
  fclose(handle);
  [y, X, c] = read_svmlight(file, varargin{:});
end
