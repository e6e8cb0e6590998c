function cases = test_regression_selection(context)
% Model selection for the regression types (-s 9, 10, 11) through train.mex:
% [mse, values, values] = train(..., '-v n') and its printed measures, the
% given folds against a loop by hand, and [best, table] = train(..., '-C').
  cases = {
    'regression -v: the mean squared error of the out-of-fold values, both measures printed', @() cross_validation(context)
    'regression -v with Folds: the values of a loop by hand over the folds, bit for bit', @() given_folds(context)
    'regression -C: best is the table''s smallest error, its lines; -n gives the same', @() cost_search(context)
  };
end

% Real targets from the names data: a linear function of the features plus
% the label, so that a linear model fits them partly.
function [y, X] = regression_problem(c, count)
  X = c.X_train(1:count, :);
  y = full(sum(X, 2)) / 4 + c.y_train(1:count) + 0.37;
end

function cross_validation(c)
  [y, X] = regression_problem(c, 600);
  for type = [9 10 11]
    options = sprintf('-s %d -v 4 -c 0.5', type);
    quiet = train(y, X, [options ' -q']);
    [printed, outputs] = captured_call(@() train(y, X, options), 3);
    [mse, values, again] = outputs{:};
    assert(mse == quiet, 'type %d: %.17g with three outputs, %.17g with one', type, mse, quiet);
    assert(isequal(size(values), [numel(y) 1]) && isequal(again, values), ...
           'type %d: values %s, third output not the values', type, mat2str(size(values)));
    assert(abs(mse - mean((values - y) .^ 2)) <= 1e-12 * mse, 'type %d: mse vs values', type);
    r = corrcoef(values, y);
    expected = sprintf("Cross Validation Mean squared error = %g\nCross Validation Squared correlation coefficient = %g\n", ...
                       mse, r(1, 2) ^ 2);
    assert(! isempty(strfind(printed, expected)), 'type %d printed:\n%s', type, printed);
    assert(isempty(evalc('train(y, X, [options '' -q'']);')), 'type %d: -q still prints', type);
  end
end

function given_folds(c)
  [y, X] = regression_problem(c, 400);
  f = 1 + mod((1:numel(y))' * 7, 3);
  for type = [9 10 11]
    options = sprintf('-s %d -q -p 0.2', type);
    [mse, values] = train(y, X, options, 'Folds', f);
    by_hand = zeros(size(y));
    for k = 1:3
      model = train(y(f != k), X(f != k, :), options);
      evalc('fold_values = predict(y(f == k), X(f == k, :), model);');  % its measure lines
      by_hand(f == k) = fold_values;
    end
    assert(isequal(values, by_hand), 'type %d: %d values differ from the loop by hand', ...
           type, sum(values != by_hand));
    assert(abs(mse - mean((by_hand - y) .^ 2)) <= 1e-12 * mse, 'type %d: mse', type);
  end
end

function cost_search(c)
  [y, X] = regression_problem(c, 500);
  for type = [9 10 11]
    options = sprintf('-s %d -C 0.125:8', type);
    [printed, outputs] = captured_call(@() train(y, X, options), 2);
    [best, table] = outputs{:};
    assert(isequal(size(table), [7 2]) && isequal(table(:, 1)', 2 .^ (-3:3)), ...
           'type %d: table %s', type, mat2str(table));
    [smallest, at] = min(table(:, 2));
    assert(isequal(best, [table(at, 1), smallest]), 'type %d: best %s', type, mat2str(best));
    for k = 1:rows(table)
      line = sprintf("C = %g: cross-validation mean squared error = %g\n", table(k, :));
      assert(! isempty(strfind(printed, line)), 'type %d: no line for C = %g', type, table(k, 1));
    end
    assert(isempty(strfind(printed, 'accuracy')), 'type %d printed an accuracy', type);
    [best1, table1] = train(y, X, [options ' -q -n 1']);
    [best3, table3] = train(y, X, [options ' -q -n 3']);
    assert(isequal(best1, best3) && isequal(table1, table3), 'type %d: -n 1 and -n 3 differ', type);
  end
end
