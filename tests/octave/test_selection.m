function cases = test_selection(context)
% Model selection through train.mex: the out-of-fold labels and scores of
% [accuracy, labels, scores] = train(..., '-v n') and the search over C of
% [best, table] = train(..., '-C ...'), their shapes, their agreement with the
% classic forms, their text and their refusals.
  cases = {
    'out-of-fold: accuracy is the classic one and 100 * mean(labels == y)', @() out_of_fold_accuracy(context)
    'out-of-fold: scores have the columns of predict and decide the labels', @() out_of_fold_columns(context)
    'search: best and table, ties to the smaller C, the given grid', @() search_table(context)
    'search: one line per cost unless -q; -n gives the same table', @() search_text_and_threads(context)
    'search: its lines and the warnings are captured by evalc, with -n too', @() search_text_captured(context)
    'search and out-of-fold: bad ranges, -v 1, -o and too many outputs are refused', @() refusals(context)
    'search, L1 types: a path from C0 with each cost''s non-zero weights, its lines', @() l1_path(context)
    'training, L1 types: the count of non-zero weights at the end unless -q', @() l1_closing_count(context)
  };
end

function out_of_fold_accuracy(c)
  y = c.y_train(1:1500);
  X = c.X_train(1:1500, :);
  for type = [0 1 4]
    options = sprintf('-s %d -v 4 -q', type);
    classic = train(y, X, options);
    [accuracy, labels, scores] = train(y, X, options);
    assert(accuracy == classic, 'type %d: %g with three outputs, %g with one', type, accuracy, classic);
    assert(isequal(size(labels), [numel(y) 1]), 'type %d: labels %s', type, mat2str(size(labels)));
    assert(abs(accuracy - 100 * mean(labels == y)) < 1e-12, 'type %d: accuracy vs labels', type);
    [two, labels2] = train(y, X, options);
    assert(two == classic && isequal(labels2, labels), 'type %d: two outputs differ', type);
  end
end

function out_of_fold_columns(c)
  y = c.y_train(1:1200);
  X = c.X_train(1:1200, :);
  [y3, X3] = three_class_problem();
  problems = {y, X, 0, 1; y, X, 4, 2; y3, X3, 2, 3; y3, X3, 4, 3};
  for p = 1:rows(problems)
    [yy, XX, type, columns] = problems{p, :};
    model = train(yy, XX, sprintf('-s %d -q', type));
    [~, labels, scores] = train(yy, XX, sprintf('-s %d -v 3 -q', type));
    assert(isequal(size(scores), [numel(yy) columns]), 'type %d: scores %s, expected %d columns', ...
           type, mat2str(size(scores)), columns);
    assert(all(isfinite(scores(:))), 'type %d: every fold saw every class here', type);
    if columns == 1
      decided = model.Label(2 - (scores > 0));
    else
      [~, k] = max(scores, [], 2);
      decided = model.Label(k);
    end
    assert(isequal(decided(:), labels), 'type %d: %d labels not decided by their scores', ...
           type, sum(decided(:) != labels));
  end
end

function search_table(c)
  y = c.y_train(1:2000);
  X = c.X_train(1:2000, :);
  for type = [0 1 2 3 4]
    options = sprintf('-s %d -C 0.25:4 -q', type);
    best = train(y, X, options);
    [best2, table] = train(y, X, options);
    assert(isequal(best, best2), 'type %d: best differs between one and two outputs', type);
    assert(isequal(table(:, 1), 0.25 * 2 .^ (0:4)'), 'type %d: costs %s', type, mat2str(table(:, 1)'));
    k = find(table(:, 2) == max(table(:, 2)), 1);
    assert(isequal(best, table(k, :)), 'type %d: best %s, table row %s', type, mat2str(best), ...
           mat2str(table(k, :)));
  end
  % The default grid starts at 2^floor(log2(1 / (l * max |x_i|^2))): rows of
  % unit length plus the bias entry 1 have |x_i|^2 = 2.
  [~, table] = train(y, X, '-s 2 -C -q');
  assert(table(1, 1) == 2 ^ floor(log2(1 / (2 * numel(y)))), 'first cost %g', table(1, 1));
  assert(all(table(2:end, 1) == 2 * table(1:end - 1, 1)), 'the costs do not double');
end

% The cost lines go to the process's standard output with the solvers'
% progress, so they are read from a child process.
function search_text_and_threads(c)
  code = ["[y, X] = svmlight_read(fullfile('%s', 'data', 'names.svm'));\n" ...
          "[best, table] = train(y(1:1000), X(1:1000, :), '-s 2 -C 0.5:2 -n 2 %s');\n" ...
          "printf('table %%.17g %%.17g\\n', table');\n"];
  for quiet = {'', '-q'}
    script = [tempname() '.m'];
    cleanup = onCleanup(@() delete(script));
    file = fopen(script, 'w');
    fprintf(file, 'addpath(''%s'');\n', c.mex_dir);
    fprintf(file, code, c.source_dir, quiet{1});
    fclose(file);
    [status, printed] = system(sprintf('%s --no-gui --quiet --no-history %s 2>&1', c.octave, script));
    assert(status == 0, 'child failed: %s', printed);
    lines = regexp(printed, '(?m)^C = [^\n]*: cross-validation accuracy = [^\n]*%$', 'match');
    rows = regexp(printed, '(?m)^table [^\n]*$', 'match');
    expected_lines = 3 * isempty(quiet{1});
    assert(numel(lines) == expected_lines, '%d cost lines with options "%s"', numel(lines), quiet{1});
    assert(numel(rows) == 3, '%d table rows', numel(rows));
  end
  % The folds run as tasks with -n: any thread count, one table.
  y = c.y_train(1:1000);
  X = c.X_train(1:1000, :);
  [~, two] = train(y, X, '-s 1 -C 0.5:2 -n 2 -q');
  [~, five] = train(y, X, '-s 1 -C 0.5:2 -n 5 -q');
  assert(isequal(two, five), 'the table depends on the thread count');
end

% The cost lines and the core's warnings went to the process's streams, out
% of evalc's reach; with -n the folds' warnings come from worker threads and
% are printed by the calling thread, in the serial order.
function search_text_captured(c)
  y = c.y_train(1:300);
  X = c.X_train(1:300, :);
  warned = "warning: class label 7 specified in weight is not found\n";
  for threads = {'', ' -n 3'}
    for quiet = {'', ' -q'}
      options = ['-s 1 -C 0.5:2 -v 3 -w7 2' threads{1} quiet{1}];
      [printed, out] = captured_call(@() train(y, X, options), 2);
      table = out{2};
      expected = '';
      for k = 1:rows(table)
        expected = [expected repmat(warned, 1, 3)];  % one per fold
        if isempty(quiet{1})
          expected = [expected sprintf('C = %g: cross-validation accuracy = %g%%\n', table(k, :))];
        end
      end
      assert(rows(table) == 3 && strcmp(printed, expected), '%s printed [%s]', options, printed);
    end
  end
end

function refusals(c)
  y = c.y_train(1:300);
  X = c.X_train(1:300, :);
  usage = usage_text('train');
  rule = ': the cost range must be low:high with finite costs 0 < low <= high (either side may be left out)';
  expect_failure(@() train(y, X, '-C 4:1'), 1, ['Error: -C 4:1' rule "\n" usage]);
  expect_failure(@() train(y, X, '-C 0:1'), 2, ['Error: -C 0:1' rule "\n" usage]);
  expect_failure(@() train(y, X, '-C -v 1'), 1, ["n-fold cross validation: n must >= 2\n" usage]);
  expect_failure(@() train(y, X, '-v 5 -o results.txt'), 1, ["Error: unknown option -o\n" usage]);
  expect_failure(@() train(y, X, '-C 1e-300:1e300'), 2, ...
                 "Error: the cost range 1e-300:1e+300 holds 1994 costs (factor 2); at most 100 are searched: give a narrower -C low:high\n");
  printed = captured_call(@() train(y, X, '-C -q'), 3);
  assert(! isempty(strfind(printed, usage)), 'three outputs of -C: no usage text');
  printed = captured_call(@() train(y, X, '-v 3 -q'), 4);
  assert(! isempty(strfind(printed, usage)), 'four outputs of -v: no usage text');
end

% The L1 types' path starts at C0 = 1 / max_j |dL/dw_j at w = 0|, written here
% from the losses (slope 1/2 for the logistic loss at 0, 2 for the squared
% hinge); each row's count is the non-zeros of train -c at its cost.
function l1_path(c)
  y = c.y_train(1:600);
  X = c.X_train(1:600, :);
  A = [X, ones(numel(y), 1)];
  s = 2 * (y == y(1)) - 1;
  slopes = [0.5, 2];
  for type = [7 8]
    start = 1 / max(abs(slopes(type - 6) * (A' * s)));
    [best, table] = train(y, X, sprintf('-s %d -C -q -e 1e-6', type));
    assert(columns(table) == 3, 'type %d: %d columns', type, columns(table));
    assert(abs(table(1, 1) - start) <= 1e-12 * start, 'type %d: C0 %.17g, not %.17g', type, ...
           table(1, 1), start);
    assert(all(table(2:end, 1) == 2 * table(1:end - 1, 1)), 'type %d: the costs do not double', type);
    assert(table(end, 3) > 0, 'type %d: counts %s', type, mat2str(table(:, 3)'));
    k = find(table(:, 2) == max(table(:, 2)), 1);
    assert(isequal(best, table(k, 1:2)), 'type %d: best %s', type, mat2str(best));
    for k = 1:min(rows(table), 6)
      model = train(y, X, sprintf('-s %d -c %.17g -q -e 1e-6', type, table(k, 1)));
      assert(nnz(model.w) == table(k, 3), 'type %d, C %g: %d non-zeros trained, %d in the table', ...
             type, table(k, 1), nnz(model.w), table(k, 3));
    end
    % The lines, one per cost, through mexPrintf (the progress is not captured).
    [printed, out] = captured_call(@() train(y, X, sprintf('-s %d -C %.17g:%.17g', type, ...
                                                           start, 4 * start)), 2);
    expected = sprintf('C = %g: cross-validation accuracy = %g%%, non-zero weights = %d\n', out{2}');
    assert(rows(out{2}) == 3 && strcmp(printed, expected), 'type %d printed [%s]', type, printed);
    % Sides that cancel in every feature: no cost moves w from 0.
    expect_failure(@() train([1; 2; 1; 2], sparse([1 2; 1 2; 0 3; 0 3]), ...
                             sprintf('-s %d -C -B -1', type)), 2, ...
                   "Error: no cost gives a weight other than 0 (every feature's loss gradient at w = 0 is 0), so -C has no path to search\n");
  end
end

% Every column of a one-versus-rest model counts; the other types say nothing.
function l1_closing_count(c)
  [y3, X3] = three_class_problem();
  problems = {c.y_train(1:500), c.X_train(1:500, :); y3, X3};
  for p = 1:rows(problems)
    [y, X] = problems{p, :};
    for type = [7 8]
      [printed, out] = captured_call(@() train(y, X, sprintf('-s %d', type)), 1);
      w = out{1}.w;
      expected = sprintf('Non-zero weights: %d of %d\n', nnz(w), numel(w));
      assert(strcmp(printed, expected), 'type %d printed [%s], not [%s]', type, printed, expected);
      assert(isempty(captured_call(@() train(y, X, sprintf('-s %d -q', type)), 1)), ...
             'type %d -q printed', type);
    end
    assert(isempty(captured_call(@() train(y, X, '-s 2'), 1)), 'type 2 printed');
  end
end
