function cases = test_inputs(context)
% The inputs a user naturally passes: full, logical, single and integer
% matrices, label rows, unlabelled data in predict. Each accepted form must
% give exactly the result of the double sparse form; what stays refused keeps
% its message. Also: no module calls the host's transpose (or anything else by
% name), so a user's own transpose.m changes nothing.
  y = context.y_train(1:300);
  X = context.X_train(1:300, :);
  cases = {
    'train: every accepted form trains the model of its double sparse form', @() train_forms(y, X)
    'predict: every accepted form predicts as its double sparse form', @() predict_forms(y, X)
    'predict: [] labels give labels and scores, accuracy NaN', @() unlabelled(y, X)
    'refused forms keep their messages', @() refused_forms(y, X)
    'train: a fractional label is refused with its place and value', @() fractional_labels(X)
    'a transpose.m of the user on the path changes nothing, svmlight_read too', @() user_transpose(context)
  };
end

% A small integer-valued problem, so that every class holds it exactly.
function [y, W] = whole_problem(y, X)
  W = round(4 * X);
end

function train_forms(y, X)
  [y, W] = whole_problem(y, X);
  B = X > 0;
  S = sparse(double(single(full(X))));
  %  name                 labels        instances          the double sparse form
  forms = {
    'full',               y,            full(X),           {y, X}
    'single',             y,            single(full(X)),   {y, S}
    'sparse logical',     y,            B,                 {y, double(B)}
    'full logical',       y,            full(B),           {y, double(B)}
    'int32',              y,            int32(full(W)),    {y, W}
    'uint8',              y,            uint8(full(W)),    {y, W}
    'int64',              y,            int64(full(W)),    {y, W}
    'label row',          y',           X,                 {y, X}
    'int32 labels',       int32(y),     X,                 {y, X}
    'single labels',      single(y),    X,                 {y, X}
    'logical labels',     y == 1,       X,                 {double(y == 1), X}
  };
  for k = 1:rows(forms)
    [name, labels, instances, reference] = forms{k, :};
    for options = {'-s 1', '-s 0 -B -1', '-s 4', '-s 1 -v 3'}
      what = sprintf('%s, %s', name, options{1});
      [printed, got] = captured_call(@() train(labels, instances, options{1}), 1);
      assert(isempty(printed), '%s: printed "%s"', what, printed);
      assert(isequal(got{1}, train(reference{1}, reference{2}, options{1})), ...
             '%s: not the model of the double sparse form', what);
    end
    % 'col' reads the transposed form alike.
    assert(isequal(train(labels, instances', '-s 1', 'col'), train(reference{:}, '-s 1')), ...
           '%s, col: not the model of the double sparse form', name);
  end
end

function predict_forms(y, X)
  [y, W] = whole_problem(y, X);
  model = train(y, X, '-s 0');
  B = X > 0;
  forms = {
    'full',               y,            full(X),           {y, X}
    'single',             y,            single(full(X)),   {y, sparse(double(single(full(X))))}
    'sparse logical',     y,            B,                 {y, double(B)}
    'int16',              y,            int16(full(W)),    {y, W}
    'label row',          y',           X,                 {y, X}
    'uint32 labels',      uint32(y),    X,                 {y, X}
    'logical labels',     y == 1,       X,                 {double(y == 1), X}
  };
  for k = 1:rows(forms)
    [name, labels, instances, reference] = forms{k, :};
    for b = {'-b 0', '-b 1'}
      got = cell(1, 3);
      expected = cell(1, 3);
      printed = evalc('[got{:}] = predict(labels, instances, model, b{1});');
      assert(isempty(printed), '%s %s: printed "%s"', name, b{1}, printed);
      [expected{:}] = predict(reference{1}, reference{2}, model, b{1});
      assert(isequal(got, expected), '%s %s: not the outputs of the double sparse form', name, b{1});
      [got{:}] = predict(labels, instances', model, b{1}, 'col');
      assert(isequal(got, expected), '%s %s, col: not the outputs of the double sparse form', name, b{1});
    end
  end
end

function unlabelled(y, X)
  model = train(y, X, '-s 0');
  labelled = cell(1, 3);
  [labelled{:}] = predict(y, X, model, '-b 1');
  for format = {{}, {'col'}}
    instances = X;
    if ~isempty(format{1})
      instances = X';
    end
    [printed, got] = captured_call(@() predict([], instances, model, '-b 1', format{1}{:}), 3);
    assert(isempty(printed), 'printed "%s"', printed);
    assert(isequal(got{1}, labelled{1}) && isequal(got{3}, labelled{3}), 'labels or scores differ');
    assert(isequal(size(got{2}), [1 1]) && isnan(got{2}), 'accuracy %g, not NaN', got{2});
  end
  [~, accuracy] = predict([], sparse(0, columns(X)), model);
  assert(isnan(accuracy), 'no instances: accuracy %g, not NaN', accuracy);
end

function refused_forms(y, X)
  model = train(y, X);
  double_message = "Error: label vector and instance matrix must be double\n";
  complex_message = "Error: label vector and instance matrix must be real, not complex\n";
  mismatch = "Length of label vector does not match # of instances.\n";
  Z = X;
  Z(3, 2) = NaN;
  F = full(X);
  F(2, 3) = Inf;
  table = {
    'train: complex instances',  @() train(y, complex(X, X)),           1, complex_message
    'train: complex labels',     @() train(complex(y, 1), X),           1, complex_message
    'train: full complex single', @() train(y, single(complex(full(X), 1))), 1, complex_message
    'train: NaN value, full',    @() train(y, full(Z)),                 1, "Error: instance 3 has the value nan at feature 2; feature values must be finite\n"
    'train: Inf single value',   @() train(y, single(F)),               1, "Error: instance 2 has the value inf at feature 3; feature values must be finite\n"
    'train: cell instances',     @() train(y, {X}),                     1, double_message
    'train: struct labels',      @() train(struct('y', y), X),          1, double_message
    'train: labels one short',   @() train(y(2:end), full(X)),          1, mismatch
    'train: label row one short', @() train(y(2:end)', X),              1, mismatch
    'train: three dimensions',   @() train(y, ones(300, 2, 2)),         1, "Error: the instance matrix must have two dimensions, not 3\n"
    'predict: three dimensions', @() predict(y, ones(300, 2, 2), model), 3, "Error: the instance matrix must have two dimensions, not 3\n"
    'predict: complex single',   @() predict(y, single(complex(full(X), 1)), model), 3, complex_message
    'predict: cell instances',   @() predict(y, {X}, model),            3, double_message
    'predict: labels one short', @() predict(int32(y(2:end)), X, model), 3, mismatch
    'predict: 0x1 labels are not []', @() predict(zeros(0, 1), X, model), 3, mismatch
  };
  expect_failures(table);
end

function fractional_labels(X)
  % Truncated, -0.5 and 0.5 became one class 0 without a word.
  A = X(1:4, :);
  table = {
    [-0.5; 0.5; -1.5; 1.5],   "Error: label -0.5 of instance 1 is not a whole number\n"
    [1; 1; 2.5; 2],           "Error: label 2.5 of instance 3 is not a whole number\n"
    single([1; 2; 1; 0.1]),   "Error: label 0.10000000149011612 of instance 4 is not a whole number\n"
  };
  for k = 1:rows(table)
    expect_failure(@() train(table{k, 1}, A), 1, table{k, 2});
    expect_failure(@() train(table{k, 1}, A, '-v 2'), 1, table{k, 2});
    expect_failure(@() train(table{k, 1}', A', '', 'col'), 1, table{k, 2});
  end
  % Whole values of a fractional-looking class stay accepted.
  model = train([1; -1; 1; -1] * 1.0, A);
  assert(isequal(model.Label, [1; -1]), 'whole labels refused');
end

% A transpose.m of the user's answered the modules' call of "transpose" by
% name: on a square matrix, one returning a full matrix crashed Octave (the
% module read it as sparse), one returning its argument trained on the columns
% unseen. The modules now read the matrix themselves; in a child, so that a
% crash fails only this case.
function user_transpose(context)
  code = [
    'rand(''state'', 1); X = sprand(40, 40, 0.3); y = 1 + (sum(X, 2) > median(sum(X, 2)));' ...
    'expected = train(y, X, ''-s 1''); reference = cell(1, 3); [reference{:}] = predict(y, X, expected);' ...
    'wide = [tempname() ''.svm'']; file = fopen(wide, ''w''); fprintf(file, ''1 3:2 100000:1\n-1 7:0.5\n''); fclose(file);' ...
    'wide_X = sparse([1 2 1], [3 7 100000], [2 0.5 1], 2, 100000);' ...
    'bodies = {''r = full(x);'', ''r = x;'', ''r = 42;'', ''r = sparse(3, 2);''};' ...
    'for k = 1:numel(bodies),' ...
    '  folder = tempname(); mkdir(folder);' ...
    '  file = fopen(fullfile(folder, ''transpose.m''), ''w'');' ...
    '  fprintf(file, ''function r = transpose(x)\n%s\nend\n'', bodies{k}); fclose(file);' ...
    '  addpath(folder); rehash();' ...
    '  assert(strncmp(which(''transpose''), folder, numel(folder)), ''not the user transpose.m'');' ...
    '  model = train(y, X, ''-s 1''); assert(isequal(model, expected), ''train changed'');' ...
    '  got = cell(1, 3); [got{:}] = predict(y, X, model); assert(isequal(got, reference), ''predict changed'');' ...
    '  assert(isequal(train(y, X, ''-s 1 -v 3''), train(y, X'', ''-s 1 -v 3'', ''col'')), ''cross-validation changed'');' ...
    '  [wide_y, got_X] = svmlight_read(wide); assert(isequal(wide_y, [1; -1]) && issparse(got_X) && isequal(got_X, wide_X), ''svmlight_read changed'');' ...
    '  rmpath(folder); rehash(); confirm_recursive_rmdir(false); rmdir(folder, ''s'');' ...
    'end;' ...
    'delete(wide);'
  ];
  [ok, report] = run_child(context, code);
  assert(ok, '%s', report);
end
