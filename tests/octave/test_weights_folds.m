function cases = test_weights_folds(context)
% Instance weights and folds of one's own through train.mex: 'Weights' and
% 'Folds' after the positional arguments, the hand loop over the folds, and
% the refusals.
  cases = {
    'folds: out-of-fold scores and -C''s table equal the hand loop bit for bit, every type', @() folds_hand_loop(context)
    'weights: weight 2 is two copies; names case-insensitive; col keeps its place', @() weights_as_copies(context)
    'refusals: unknown name, missing value, bad values, -v disagreeing', @() refusals(context)
  };
end

function folds_hand_loop(c)
  y = c.y_train(1:900);
  X = c.X_train(1:900, :);
  f = 10 * mod((1:900)', 3) + 5;  % fold numbers 5, 15, 25
  for type = solver_types()
    options = sprintf('-s %d -q', type);
    [accuracy, labels, scores] = train(y, X, options, 'Folds', f);
    by_hand = zeros(size(scores));
    for k = [5 15 25]
      model = train(y(f ~= k), X(f ~= k, :), options);
      [~, ~, by_hand(f == k, :)] = predict(y(f == k), X(f == k, :), model);
    end
    assert(isequal(scores, by_hand), 'type %d: out-of-fold scores differ from the hand loop', type);
    assert(accuracy == 100 * sum(labels == y) / numel(y), 'type %d: the accuracy is the plain share', type);
    assert(isequal(train(y, X, [options ' -v 3'], 'folds', f), accuracy), 'type %d: -v 3', type);
  end
  [~, table] = train(y, X, '-s 1 -q -C 0.5:4', 'Folds', f);
  for row = 1:rows(table)
    right = 0;
    for k = [5 15 25]
      model = train(y(f ~= k), X(f ~= k, :), sprintf('-s 1 -q -c %g', table(row, 1)));
      right = right + sum(predict(y(f == k), X(f == k, :), model) == y(f == k));
    end
    assert(table(row, 2) == 100 * right / numel(y), 'C = %g: %g against %g', ...
           table(row, 1), table(row, 2), 100 * right / numel(y));
  end
end

function weights_as_copies(c)
  y = c.y_train(1:600);
  X = c.X_train(1:600, :);
  w = 1 + (mod((1:600)', 3) == 0);  % every third instance twice
  copies = [1:600, find(w' == 2)];
  copies = sort(copies);
  for type = [0 1 2 3]
    options = sprintf('-s %d -e 1e-6 -q', type);
    by_weight = train(y, X, options, 'Weights', w');
    by_copies = train(y(copies), X(copies, :), options);
    assert(max(abs(by_weight.w - by_copies.w)) < 1e-3 * (1 + max(abs(by_copies.w))), ...
           'type %d: weights 2 against copies', type);
  end
  by_col = train(y, X', '-s 2 -e 1e-6 -q', 'col', 'WEIGHTS', w);
  assert(isequal(by_col.w, train(y, X, '-s 2 -e 1e-6 -q', 'weights', w).w), 'col and the name''s case');
  ones_model = train(y, X, '-q', 'Weights', ones(600, 1));
  assert(isequal(ones_model, train(y, X, '-q')), 'weights of 1 change nothing');
end

function refusals(c)
  y = c.y_train(1:20);
  X = c.X_train(1:20, :);
  usage = usage_text('train');
  f = 1 + mod((1:20)', 2);
  table = {
    'unknown name', @() train(y, X, '-q', 'Weigths', ones(20, 1)), ["Error: train takes no name-value argument 'Weigths': its names are 'Weights' and 'Folds'\n" usage]
    'no value', @() train(y, X, '-q', 'col', 'Folds'), ["Error: 'Folds' (argument 5) has no value\n" usage]
    'sparse value', @() train(y, X, 'Weights', sparse(ones(20, 1))), ["Error: the value of 'Weights' must be a full real double vector, one value per instance\n" usage]
    'one short', @() train(y, X, 'Weights', ones(19, 1)), "Error: 19 weights for 20 instances: give one per instance\n"
    'negative weight', @() train(y, X, 'Weights', [ones(4, 1); -1; ones(15, 1)]), "Error: weight -1 of instance 5 is not a finite number >= 0\n"
    'fold 0', @() train(y, X, 'Folds', [f(1:19); 0]), "Error: fold 0 of instance 20 is not a positive whole number\n"
    '-v disagrees', @() train(y, X, '-v 3', 'Folds', f), "Error: -v 3 disagrees with the 2 folds given\n"
    % A regression set's weights and folds are checked as a labelled set's.
    'regression, one short', @() train(y + 0.25, X, '-s 9', 'Weights', ones(19, 1)), "Error: 19 weights for 20 instances: give one per instance\n"
    'regression, fold 0', @() train(y + 0.25, X, '-s 11', 'Folds', [f(1:19); 0]), "Error: fold 0 of instance 20 is not a positive whole number\n"
  };
  for k = 1:rows(table)
    [text, result] = captured_call(table{k, 2}, 1);
    assert(isempty(result{1}), '%s: not empty', table{k, 1});
    assert(strcmp(text, table{k, 3}), '%s: printed\n%s', table{k, 1}, text);
  end
end
