function cases = test_files(context)
% svmlight_write.mex, classifier_read.mex and classifier_write.mex: data and
% models written from Octave and read back (test_shell_exchange: the same
% files through the shell tools).
  cases = {
    'svmlight_write files read back bit for bit, the same bytes every trip', @() svmlight_round_trip()
    'svmlight_write takes every form train takes, with the same bytes', @() svmlight_input_forms()
    'a file of several MiB, parsed and laid out on threads, reads back exactly', @() large_round_trip()
    'the shipped file read, written and read again is unchanged', @() shipped_file_round_trip(context)
    'svmlight_write refuses what the file could not carry back', @() svmlight_write_refusals()
    'a cellstr of class names is written and read back as names', @() svmlight_names_round_trip()
    'real targets are written and read back as the same doubles', @() svmlight_targets_round_trip()
    'classifier_write then classifier_read gives the model back', @() classifier_round_trip(context)
    'bad model files and structs raise errors naming the fault', @() classifier_refusals()
    'a regression model is written without class lines and read back for predict', @() regression_model_file()
  };
end

function regression_model_file()
  file = [tempname() '.model'];
  cleanup = onCleanup(@() delete_files({file}));
  model = struct('Parameters', 10, 'nr_class', [], 'nr_feature', 2, 'bias', 1, 'Label', [], ...
                 'w', [0.5, -1/3, 2]);
  classifier_write(file, model);
  assert(strcmp(fileread(file), ...
                "solver_type L2R_L2LOSS_SVR_DUAL\nnr_feature 2\nbias 1\nw\n0.5 \n-0.3333333333333333 \n2 \n"), ...
         'written "%s"', fileread(file));
  read = classifier_read(file);
  assert(isequal(fieldnames(read), fieldnames(model)), 'fields');
  for name = {'Parameters', 'nr_class', 'nr_feature', 'bias', 'Label'}
    assert(isequal(read.(name{1}), model.(name{1})), '%s differs', name{1});
  end
  assert(all(abs(read.w - model.w) <= 1e-15 * abs(model.w)), 'weights');
  X = sparse([1 0; 0 2; 0 0]);
  assert(close_to(predict([], X, read), [2.5; 4/3; 2], 1e-15), 'values of the model read back');
  % The other kind under the type: classes for a regression type, none for a
  % classification type; and a regression file with class lines.
  expect_error(@() classifier_write(file, setfield(model, 'nr_class', 2)), ...
               'classifier_write: field 2 (nr_class) must be empty ([]) for a regression solver type');
  expect_error(@() classifier_write(file, setfield(model, 'Parameters', 2)), ...
               'classifier_write: field 2 (nr_class) must be a real double class count of at least 0');
  handle = fopen(file, 'w');
  fprintf(handle, 'solver_type L2R_L2LOSS_SVR\nnr_class 2\nlabel 1 -1\nnr_feature 1\nbias -1\nw\n0.25 \n');
  fclose(handle);
  expect_error(@() classifier_read(file), ...
               ['classifier_read: ' file ':6: model file of regression type L2R_L2LOSS_SVR has a nr_class line']);
end

function svmlight_round_trip()
  % Values of every magnitude, subnormals, ones the shortest form rounds
  % near, an empty row and an empty column.
  rand('seed', 3);
  X = sprand(40, 30, 0.3);
  X(X ~= 0) = (X(X ~= 0) - 0.5) .* 10 .^ round(600 * (rand(nnz(X), 1) - 0.5));
  X(1, 1:4) = [1/3, 0.1, realmin / 3, -realmax];
  X(:, 30) = 1;
  X(5, :) = 0;
  X(:, 29) = 0;
  y = round(10 * randn(40, 1));
  y(5) = -6;
  y(2) = -2147483648;
  y(3) = 2147483647;
  first = [tempname() '.svm'];
  second = [tempname() '.svm'];
  cleanup = onCleanup(@() delete_files({first, second}));
  svmlight_write(first, y, X);
  [y_read, X_read] = svmlight_read(first, columns(X));
  assert(isequal(y_read, y), 'labels differ');
  assert(isequal(X_read, X), 'instances differ: largest difference %g', full(max(max(abs(X_read - X)))));
  % A value's text is the shortest that reads back: the same on every trip.
  svmlight_write(second, y_read, X_read);
  assert(strcmp(fileread(first), fileread(second)), 'the second trip wrote other bytes');
  lines = strsplit(fileread(first), "\n");
  assert(strcmp(lines{5}, '-6'), 'the empty instance 5 gives "%s"', lines{5});
  assert(~isempty(strfind(lines{1}, ' 2:0.1 ')), 'the value 0.1 is not written shortest: %s', lines{1});
end

function svmlight_input_forms()
  X = sparse([0 2 0 1.5; 0 0 0 0; -1 0 4 0]);
  y = [1; -1; 2];
  reference = written(y, X);
  assert(strcmp(reference, "1 2:2 4:1.5\n-1\n2 1:-1 3:4\n"), 'written "%s"', ...
         undo_string_escapes(reference));
  %  labels      instances            the 'col' word
  table = {
    y',          X,                   {}
    y,           full(X),             {}
    int32(y),    single(full(X)),     {}
    y,           X',                  {'col'}
    y,           full(X)',            {'col'}
  };
  for k = 1:rows(table)
    [labels, instances, extra] = table{k, :};
    assert(strcmp(written(labels, instances, extra{:}), reference), 'form %d writes other bytes', k);
  end
  assert(strcmp(written(y, X ~= 0), "1 2:1 4:1\n-1\n2 1:1 3:1\n"), 'logical instances');
  assert(isempty(written(zeros(0, 1), sparse(0, 3))), 'no instances');
end

% Large enough for the reader to split the file into chunks and to build the
% matrix's columns on several threads: still the matrix written.
function large_round_trip()
  rand('seed', 8);
  X = sprand(40000, 300, 0.02);
  y = floor(3 * rand(40000, 1)) - 1;
  file = [tempname() '.svm'];
  cleanup = onCleanup(@() delete_files({file}));
  svmlight_write(file, y, X);
  info = dir(file);
  assert(info.bytes > 4 * 2^20, 'only %d bytes', info.bytes);
  [y_read, X_read] = svmlight_read(file, columns(X));
  assert(isequal(y_read, y) && isequal(X_read, X), 'the data changed on the way');
end

function shipped_file_round_trip(c)
  names = fullfile(c.source_dir, 'data', 'names.svm');
  [y, X] = svmlight_read(names);
  file = [tempname() '.svm'];
  cleanup = onCleanup(@() delete_files({file}));
  svmlight_write(file, y, X);
  [y_again, X_again] = svmlight_read(file);
  assert(isequal(y_again, y) && isequal(X_again, X), 'the shipped data changed on the way');
end

% Names of every kind a token may be (signs, colons, non-ASCII bytes, numbers
% as text) come back as they went, and read numerically the file is refused.
function svmlight_names_round_trip()
  names = {'setosa'; '-1'; 'a:b'; "\xc3\xa9t\xc3\xa9"; '007'; 'setosa'};
  X = sparse([1 0; 0 2; 3 0; 0 0; 1 1; 0.5 0]);
  file = [tempname() '.svm'];
  cleanup = onCleanup(@() delete_files({file}));
  svmlight_write(file, names, X);
  [y, X_read] = svmlight_read(file, columns(X), 'names');
  assert(iscellstr(y) && isequal(y, names), 'the names changed on the way');
  assert(isequal(X_read, X), 'the instances changed on the way');
  svmlight_write(file, names', X);  % a row of names
  assert(isequal(svmlight_read(file, 'names'), names), 'a row of names');
  assert(strcmp(raised_message(@() svmlight_read(file)), ...
                ['svmlight_read: ' file ':1: label ''setosa'' is not a number']), 'read numerically');
end

% Real targets come back as the same doubles through svmlight_read's targets
% mode, in the row and the column layout.
function svmlight_targets_round_trip()
  t = [0.1; -1e-300; pi; -2.5e7];
  X = sparse([1 0; 0 2; 3 0; 0 0]);
  file = [tempname() '.svm'];
  cleanup = onCleanup(@() delete_files({file}));
  svmlight_write(file, t, X, 'targets');
  [t_read, X_read] = svmlight_read(file, columns(X), 'targets');
  assert(isequal(t_read, t) && isequal(X_read, X), 'the targets or instances changed');
  svmlight_write(file, t', X', 'col', 'targets');
  assert(isequal(svmlight_read(file, 'targets'), t), 'the column layout');
end

function svmlight_write_refusals()
  X = sparse([1 0; 0 2]);
  file = [tempname() '.svm'];
  usage = 'svmlight_write: usage: svmlight_write(filename, labels, instances, ''col'', ''targets'')';
  bad_X = X;
  bad_X(2, 1) = Inf;
  %  call                                              message
  table = {
    @() svmlight_write(file, [1; 2.5], X),            'svmlight_write: label 2.5 of instance 2 is not a whole number in the int range'
    @() svmlight_write(file, [1; 2147483648], X),     'svmlight_write: label 2147483648 of instance 2 is not a whole number in the int range'
    @() svmlight_write(file, [1; NaN], X),            'svmlight_write: label nan of instance 2 is not a whole number in the int range'
    @() svmlight_write(file, [1; 2; 3], X),           'svmlight_write: labels must be a real vector with one label per instance (2)'
    @() svmlight_write(file, {1, 2}, X),              'svmlight_write: labels must be a real vector with one label per instance (2)'
    @() svmlight_write(file, {'a', 'b', 'c'}, X),     'svmlight_write: labels must be a vector with one label per instance (2)'
    @() svmlight_write(file, {'a', 'b c'}, X),        'svmlight_write: label ''b c'' of instance 2 holds white space: the file could not read it back'
    @() svmlight_write(file, {"a\t", 'b'}, X),        "svmlight_write: label 'a\t' of instance 1 holds white space: the file could not read it back"
    @() svmlight_write(file, {'', 'b'}, X),           'svmlight_write: label '''' of instance 1 is empty: the file could not read it back'
    @() svmlight_write(file, {'a#b', 'b'}, X),        'svmlight_write: label ''a#b'' of instance 1 holds a ''#'', which starts a comment: the file could not read it back'
    @() svmlight_write(file, {['a' char(0)], 'b'}, X), 'svmlight_write: label ''a'' of instance 1 holds a NUL byte: the file could not read it back'
    @() svmlight_write(file, {'a', ['b'; 'c']}, X),   'svmlight_write: label of instance 2 is not a row of characters'
    @() svmlight_write(file, [1; 2], bad_X),          'svmlight_write: value inf of instance 2, feature 1 is not finite: the file could not be read back'
    @() svmlight_write(file, [1; 2], X * 1i),         'svmlight_write: instances must be a real matrix (sparse or full, numeric or logical)'
    @() svmlight_write(file, [1; 2], 'ab'),           'svmlight_write: instances must be a real matrix (sparse or full, numeric or logical)'
    @() svmlight_write(file, [1; NaN], X, 'targets'), 'svmlight_write: target nan of instance 2 is not finite: the file could not be read back'
    @() svmlight_write(file, [1; 2; 3], X, 'targets'), 'svmlight_write: targets must be a real vector with one target per instance (2)'
    @() svmlight_write(file, [1; 2], X, 'targets', 'col'), usage
    @() svmlight_write(file, [1; 2], X, 'row'),       usage
    @() svmlight_write(file, [1; 2]),                 usage
    @() svmlight_write(3, [1; 2], X),                 usage
  };
  for k = 1:rows(table)
    [call, message] = table{k, :};
    expect_error(call, message);
    assert(~exist(file, 'file'), 'case %d wrote the file', k);
  end
  missing = fullfile(tempname(), 'data.svm');
  expect_error(@() svmlight_write(missing, [1; 2], X), ...
               ['svmlight_write: ' missing ': cannot write: No such file or directory']);
end

function classifier_round_trip(c)
  models = {train(c.y_train, c.X_train, '-q -s 4'), train(c.y_train, c.X_train, '-q -s 0 -B 1'), ...
            train(zeros(0, 1), sparse(0, 3), '-q')};
  file = [tempname() '.model'];
  cleanup = onCleanup(@() delete_files({file}));
  for k = 1:numel(models)
    model = models{k};
    classifier_write(file, model);
    read = classifier_read(file);
    assert(isequal(fieldnames(read), fieldnames(model)), 'model %d: fields', k);
    for name = {'Parameters', 'nr_class', 'nr_feature', 'bias', 'Label'}
      assert(isequal(read.(name{1}), model.(name{1})), 'model %d: %s differs', k, name{1});
    end
    assert(isequal(size(read.w), size(model.w)), 'model %d: size of w', k);
    assert(all(abs(read.w(:) - model.w(:)) <= 1e-15 * abs(model.w(:))), 'model %d: weights', k);
  end
end

function classifier_refusals()
  file = [tempname() '.model'];
  cleanup = onCleanup(@() delete_files({file}));
  handle = fopen(file, 'w');
  fprintf(handle, 'solver_type L2_LR\nnr_class 2\nlabel 1 -1\nnr_feature two\n');
  fclose(handle);
  expect_error(@() classifier_read(file), ...
               ['classifier_read: ' file ':4: invalid value of nr_feature in model file: [two]']);
  % A cut model read back with a changed last weight, one followed by a second
  % model as the first, and a bias feature beyond int as "out of memory".
  whole = 'solver_type L2_LR\nnr_class 2\nlabel 1 -1\nnr_feature 1\nbias -1\nw\n0.25 \n';
  refused = {
    whole(1:end - 4), ':7: model file ends before the line end of its weight block'
    [whole whole], ':8: text after the weight block in model file: [solver_type]'
    'solver_type L2_LR\nnr_class 0\nlabel\nnr_feature 2147483647\nbias 1\nw\n', ...
    ':6: nr_feature 2147483647 leaves no room for the bias feature (bias 1) in model file'
  };
  for k = 1:rows(refused)
    handle = fopen(file, 'w');
    fprintf(handle, refused{k, 1});
    fclose(handle);
    expect_error(@() classifier_read(file), ['classifier_read: ' file refused{k, 2}]);
  end
  missing = [tempname() '.model'];
  expect_error(@() classifier_read(missing), ...
               ['classifier_read: ' missing ': cannot open: No such file or directory']);
  expect_error(@() classifier_read(), 'classifier_read: usage: model = classifier_read(filename)');
  model = struct('Parameters', 12, 'nr_class', 2, 'nr_feature', 1, 'bias', -1, 'Label', [1; 2], 'w', 1);
  raised = raised_message(@() classifier_write(file, model));
  assert(strncmp(raised, 'classifier_write: field 1 (Parameters)', 38), 'raised "%s"', raised);
  expect_error(@() classifier_write(file, 3), ...
               'classifier_write: the model must be the struct train returns');
  expect_error(@() classifier_write(file), 'classifier_write: usage: classifier_write(filename, model)');
  model.Parameters = 1;
  missing = fullfile(tempname(), 'm.model');
  expect_error(@() classifier_write(missing, model), ...
               ['classifier_write: ' missing ': cannot write: No such file or directory']);
end

% ------------------------------------------------------------ helpers

function text = written(varargin)
  file = [tempname() '.svm'];
  cleanup = onCleanup(@() delete_files({file}));
  svmlight_write(file, varargin{:});
  text = fileread(file);
end


function expect_error(call, message)
  raised = raised_message(call);
  assert(strcmp(raised, message), 'raised "%s", expected "%s"', raised, message);
end
