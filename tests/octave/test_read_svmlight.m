function cases = test_read_svmlight(context)
% svmlight_read.mex (the core's SVMlight reader), and the dataset shipped in data/.
  cases = {
    'well-formed files give labels, sparse rows and comments', @() well_formed()
    'malformed lines raise an error naming the file and line', @() malformed()
    'nr_feature sets the width, dropping features above it', @() nr_feature(context)
    'one output reads the labels alone', @() labels_alone(context)
    'with ''names'' the labels are the lines'' first tokens, as a cellstr', @() names_mode()
    'with ''targets'' the first tokens are real targets, read to the last bit', @() targets_mode()
    'a file of real targets trains -s 9 as the doubles it was written from', @() targets_train(context)
    'a feature index far beyond the data gives the matrix of that width', @() wide_index()
    'bad arguments raise an error with the usage', @() bad_arguments()
    'the shipped names dataset has its documented shape', @() shipped_dataset(context)
  };
end

function well_formed()
  %  file text                                    labels       instances                   comments
  table = {
    "1 1:2 3:4\n-1 2:1 # hi\n",                  [1; -1],     [2 0 4; 0 1 0],             {''; 'hi'}
    "\n# a comment line\n+2 qid:3 4:0.5\n\n",    2,           [0 0 0 0.5],                {''}
    "1 1:2 3:4 \r\n2\r\n",                       [1; 2],      [2 0 4; 0 0 0],             {''; ''}
    "-1e0 1:7 3:-2.5e-1 # x # y\n",              -1,          [7 0 -0.25],                {'x # y'}
    "3 1:1 2:0\n",                               3,           [1 0],                      {''}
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
    assert(nnz(X) == nnz(instances), '"%s": stored zeros are kept', what);
    assert(isequal(c, comments), '"%s": comments', what);
  end
end

function malformed()
  %  file text                      the error names
  table = {
    "1 1:2\n1 1:2 3:\n",           ':2: '
    "1 1:2 x\n",                   ':1: '
    "a 1:2\n",                     ':1: '
    "1:2 3:4\n",                   ':1: '
    "1 0:2\n",                     ':1: '
    "1 -3:2\n",                    ':1: '
    "1 2:1 1:3\n",                 ':1: index 1 not ascending'
    "\n\n1 2:1 2:3\n",             ':3: '
    "1 1:inf\n",                   ':1: '
    "2.5 1:1\n",                   ':1: '
  };
  for k = 1:rows(table)
    [text, expected] = table{k, :};
    raised = raised_message(@() read_text(text));
    assert(~isempty(strfind(raised, expected)), '"%s": raised "%s", expected "%s"', ...
           undo_string_escapes(text), raised, expected);
  end
end

function nr_feature(c)
  [~, X] = read_text("1 2:1\n", 5);
  assert(isequal(size(X), [1 5]), 'size %s', mat2str(size(X)));
  % Features above nr_feature are left out, as predict leaves them out, so a
  % test file lines up with the file its model was trained on.
  [y, X, comments] = read_text("1 2:1 7:3 # a\n-1 9:2\n2 1:4 3:0.5\n", 3);
  assert(isequal(y, [1; -1; 2]) && isequal(comments, {'a'; ''; ''}), 'labels or comments');
  assert(isequal(size(X), [3 3]) && isequal(full(X), [0 1 0; 0 0 0; 4 0 0.5]), ...
         'instances %s', mat2str(full(X)));
  [~, X] = read_text("1 2:1\n", 0);
  assert(isequal(size(X), [1 0]), 'nr_feature 0: size %s', mat2str(size(X)));
  names = fullfile(c.source_dir, 'data', 'names.svm');
  [~, X_all] = svmlight_read(names);
  [~, X_10] = svmlight_read(names, 10);
  assert(isequal(X_10, X_all(:, 1:10)), 'names.svm cut to 10 features');
end

function names_mode()
  text = "setosa 1:2 # first\n\n  -1.0\t2:1\r\nx:y#no blank\n";
  [y, X, c] = read_text(text, 'names');
  assert(isequal(y, {'setosa'; '-1.0'; 'x:y'}), 'names %s', strjoin(y', ','));
  assert(isequal(full(X), [2 0; 0 1; 0 0]) && isequal(c, {'first'; ''; 'no blank'}), 'rows');
  [y, X] = read_text(text, 1, 'names');  % with nr_feature
  assert(isequal(size(X), [3 1]) && numel(y) == 3, 'nr_feature with names');
  assert(isequal(read_text("", 'names'), cell(0, 1)), 'an empty file');
end

% The label rule refuses 35.637; 'targets' takes it as it is written, and a
% %.17g text back as the very double (a rounding anywhere would show).
function targets_mode()
  values = [35.637; -2.5; 0.1 + 0.2; pi * 1e-300; -7; 1e15 + 0.5];
  text = sprintf('%.17g 1:1\n', values);
  [y, X] = read_text(text, 'targets');
  assert(isequal(y, values), 'targets %s', mat2str(y, 17));
  assert(isequal(full(X), ones(6, 1)), 'rows');
  [y, X] = read_text("2.5 2:1 # c\n", 1, 'targets');  % with nr_feature
  assert(y == 2.5 && isequal(size(X), [1 1]), 'nr_feature with targets');
  assert(isequal(read_text("", 'targets'), zeros(0, 1)), 'an empty file');
  %  file text          the error names
  table = {
    "1 1:1\nnan 1:1\n",  ":2: target 'nan' is not finite"
    "-inf 1:1\n",        ":1: target '-inf' is not finite"
    "1e999 1:1\n",       ":1: target '1e999' is not finite"
    "x 1:1\n",           ":1: target 'x' is not a number"
  };
  for k = 1:rows(table)
    [text, expected] = table{k, :};
    raised = raised_message(@() read_text(text, 'targets'));
    assert(! isempty(strfind(raised, expected)), '"%s": raised "%s", expected "%s"', ...
           undo_string_escapes(text), raised, expected);
  end
end

% train's own import and the file's read agree: the same set, so the same
% model, bit for bit (a target rounded anywhere would move w).
function targets_train(c)
  X = c.X_train(1:400, :);
  t = c.y_train(1:400) + sin((1:400)') * 0.37;  % no short decimal
  file = [tempname() '.svm'];
  cleanup = onCleanup(@() unlink(file));
  svmlight_write(file, ones(400, 1), X);
  lines = strsplit(fileread(file), "\n");
  fid = fopen(file, 'w');
  for i = 1:400
    fprintf(fid, '%.17g%s\n', t(i), lines{i}(2:end));  % the label 1 replaced
  end
  fclose(fid);
  [t_read, X_read] = svmlight_read(file, columns(X), 'targets');
  assert(isequal(t_read, t) && isequal(X_read, X), 'the file does not read back');
  assert(isequal(train(t_read, X_read, '-s 9 -p 0.05 -q'), train(t, X, '-s 9 -p 0.05 -q')), ...
         'the models differ');
end

function labels_alone(c)
  names = fullfile(c.source_dir, 'data', 'names.svm');
  [y, ~] = svmlight_read(names);
  assert(isequal(svmlight_read(names), y), 'labels differ');
end

% A width whose column starts outweigh the data, built as any other matrix.
function wide_index()
  [y, X, c] = read_text("1 1:2 # first\n\n-1 2999999:0 3000000:0.5\n2\n");
  assert(isequal(y, [1; -1; 2]) && isequal(c, {'first'; ''; ''}), 'labels or comments');
  assert(issparse(X) && isequal(size(X), [3 3000000]) && nnz(X) == 2, 'size %s, %d stored', ...
         mat2str(size(X)), nnz(X));
  assert(X(1, 1) == 2 && X(2, 3000000) == 0.5, 'values');
  [~, X_cut] = read_text("1 1:2\n-1 3000000:0.5\n", 2999999);
  assert(isequal(size(X_cut), [2 2999999]) && nnz(X_cut) == 1, 'cut: size %s', mat2str(size(X_cut)));
end

function bad_arguments()
  usage = ['svmlight_read: usage: [labels, instances, comments] = ' ...
           'svmlight_read(filename, nr_feature, ''names'' or ''targets'')'];
  expect_error(@() svmlight_read(3), usage);
  expect_error(@() svmlight_read(), usage);
  expect_error(@() four_outputs(), usage);
  expect_error(@() svmlight_read('a.svm', 1, 2, 'names'), usage);
  % One of the two words: a set has labels or targets.
  expect_error(@() svmlight_read('a.svm', 'names', 'targets'), ...
               'svmlight_read: nr_feature must be a real scalar');
  expect_error(@() svmlight_read('a.svm', 'name'), 'svmlight_read: nr_feature must be a real scalar');
  expect_error(@() svmlight_read('a.svm', -1), ...
               'svmlight_read: nr_feature must be a whole number from 0 to 2147483647');
  missing = [tempname() '.svm'];
  expect_error(@() svmlight_read(missing), ...
               ['svmlight_read: ' missing ': cannot open: No such file or directory']);
end

function shipped_dataset(c)
  [y, X, names] = svmlight_read(fullfile(c.source_dir, 'data', 'names.svm'));
  assert(isequal(size(X), [8003, 4231]) && isequal(unique(y)', [1 2]), 'shape %s', mat2str(size(X)));
  assert([sum(y == 1), sum(y == 2)] == [4525, 3478], 'class sizes');
  assert(all(abs(sum(X .^ 2, 2) - 1) < 1e-4), 'rows are not of unit length');
  assert(numel(unique(lower(names))) == numel(names), 'a name occurs twice');
  grams = strsplit(strtrim(fileread(fullfile(c.source_dir, 'data', 'names.features'))), "\n");
  assert(numel(grams) == columns(X), '%d n-grams for %d features', numel(grams), columns(X));
end

function four_outputs()
  [a, b, c, d] = svmlight_read('a.svm');
end

function expect_error(call, message)
  raised = raised_message(call);
  assert(strcmp(raised, message), 'raised "%s", expected "%s"', raised, message);
end

function [y, X, c] = read_text(text, varargin)
  file = tempname();
  cleanup = onCleanup(@() delete(file));
  handle = fopen(file, 'w');
  fwrite(handle, text);
  fclose(handle);
  [y, X, c] = svmlight_read(file, varargin{:});
end
