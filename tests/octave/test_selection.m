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
