function cases = test_training(context)
% Training through train.mex: accuracy on held-out names, optimality of the
% returned weights checked in Octave, the shape of the model struct, and the
% cross-validation accuracy (-v n).
  cases = {
    'every solver type beats chance on held-out names', @() every_type_beats_chance(context)
    'primal solvers stop at their gradient tolerance', @() primal_gradient_tolerance(context)
    'least squares equals the closed-form solution', @() least_squares_closed_form(context)
    'dual and primal L2-loss SVMs reach the same weights', @() dual_agrees_with_primal(context)
    'model struct fields, sizes and labels', @() model_struct_shapes(context)
    'three classes give one weight row per class', @() three_classes()
    'class weights shift the predictions towards their class', @() class_weights(context)
    'same arguments give the same model; options do not leak', @() repeatable_calls(context)
    'cross-validation: -v 5 gives a repeatable percentage of whole samples, every type', @() cross_validation_every_type(context)
    'cross-validation: -v 5 lands near the held-out accuracy', @() cross_validation_near_held_out(context)
    'cross-validation: folds of one sample (-v l) give a multiple of 100/l', @() cross_validation_leave_one_out()
    'cross-validation: col gives the same accuracy', @() cross_validation_column_format(context)
  };
end

function every_type_beats_chance(c)
  floor_percent = max(60, c.chance + 5);
  for type = solver_types()
    model = train(c.y_train, c.X_train, sprintf('-s %d', type));
    [~, accuracy] = predict(c.y_test, c.X_test, model);
    assert(accuracy > floor_percent, 'type %d: held-out accuracy %.2f%% (floor %.2f%%)', ...
           type, accuracy, floor_percent);
  end
end

% The first class (label 1 in the data) is +1, the second -1.
function [A, s] = signed_problem(y, X, model)
  A = augmented(X, model);
  s = 2 * (y == model.Label(1)) - 1;
end

function primal_gradient_tolerance(c)
  % Gradients of 0.5|w|^2 + C sum loss(m_i), m_i = s_i (A w)_i, written here
  % from the objectives' definitions, independently of the solvers.
  sigma = @(t) 1 ./ (1 + exp(-t));
  gradients = {
    0, @(w, A, s, C) w + C * A' * (s .* (sigma(s .* (A * w)) - 1))
    2, @(w, A, s, C) w + 2 * C * A' * (s .* min(s .* (A * w) - 1, 0))
    5, @(w, A, s, C) w + 2 * C * A' * (A * w - s)
    6, @(w, A, s, C) w - C * A' * (s .* exp(-s .* (A * w)))
  };
  y = c.y_train(1:3000);
  X = c.X_train(1:3000, :);
  C = 2;
  for k = 1:rows(gradients)
    [type, gradient] = gradients{k, :};
    model = train(y, X, sprintf('-s %d -c %g -e 0.001', type, C));
    [A, s] = signed_problem(y, X, model);
    g = gradient(model.w', A, s, C);
    g0 = gradient(zeros(columns(A), 1), A, s, C);
    bound = 0.001 * min(sum(s > 0), sum(s < 0)) / numel(s);
    ratio = norm(g) / norm(g0);
    assert(ratio <= bound * (1 + 1e-9), 'type %d: |g|/|g0| = %g above %g', type, ratio, bound);
  end
end

function least_squares_closed_form(c)
  y = c.y_train(1:2000);
  X = c.X_train(1:2000, :);
  C = 0.5;
  model = train(y, X, sprintf('-s 5 -c %g -e 1e-6', C));
  [A, s] = signed_problem(y, X, model);
  % Setting the gradient w + 2C A'(Aw - s) to zero.
  w = (speye(columns(A)) + 2 * C * (A' * A)) \ (2 * C * (A' * s));
  assert(norm(model.w' - w) <= 1e-5 * norm(w), 'distance %g from the closed form (|w| %g)', ...
         norm(model.w' - w), norm(w));
end

function dual_agrees_with_primal(c)
  y = c.y_train(1:2000);
  X = c.X_train(1:2000, :);
  primal = train(y, X, '-s 2 -e 1e-6');
  dual = train(y, X, '-s 1 -e 1e-5');
  gap = norm(primal.w - dual.w) / norm(primal.w);
  assert(gap < 1e-4, 'relative distance %g between the type 1 and type 2 weights', gap);
end

function model_struct_shapes(c)
  n = columns(c.X_train);
  %      options        Parameters bias  w size
  table = {
    '',              2,  1,    [1, n + 1]
    '-s 0 -B 0.5',   0,  0.5,  [1, n + 1]
    '-s 3 -B -1',    3,  -1,   [1, n]
    '-s 4',          4,  1,    [2, n + 1]
  };
  names = {'Parameters'; 'nr_class'; 'nr_feature'; 'bias'; 'Label'; 'w'};
  for k = 1:rows(table)
    [options, type, bias, w_size] = table{k, :};
    model = train(c.y_train, c.X_train, options);
    what = sprintf('options "%s"', options);
    assert(isequal(fieldnames(model), names), '%s: fields %s', what, strjoin(fieldnames(model)', ' '));
    assert(isequal([model.Parameters, model.nr_class, model.nr_feature, model.bias], ...
                   [type, 2, n, bias]), '%s: scalar fields', what);
    assert(isequal(model.Label, [c.y_train(1); 3 - c.y_train(1)]), '%s: Label', what);
    assert(isequal(size(model.w), w_size), '%s: w is %s', what, mat2str(size(model.w)));
    assert(all(cellfun(@(f) isa(model.(f), 'double') && isreal(model.(f)), names)), ...
           '%s: every field a real double', what);
  end
end

function three_classes()
  [y, X] = three_class_problem();
  for type = solver_types()
    for bias = [1, -1]
      model = train(y, X, sprintf('-s %d -B %d', type, bias));
      what = sprintf('type %d bias %d', type, bias);
      assert(isequal(model.Label, [3; 1; 2]), '%s: classes in order of first appearance', what);
      assert(isequal(size(model.w), [3, 12 + (bias > 0)]), '%s: w is %s', what, mat2str(size(model.w)));
      [labels, accuracy, scores] = predict(y, X, model);
      assert(close_to(scores, augmented(X, model) * model.w', 1e-12), '%s: decision values', what);
      [~, best] = max(scores, [], 2);
      assert(isequal(labels, model.Label(best)), '%s: label of the highest score', what);
      assert(accuracy > 90, '%s: training accuracy %.1f%%', what, accuracy);
    end
  end
end

function class_weights(c)
  share = @(labels) mean(labels == 2);
  [plain_labels] = predict(c.y_test, c.X_test, train(c.y_train, c.X_train, '-s 0'));
  [heavy_labels] = predict(c.y_test, c.X_test, train(c.y_train, c.X_train, '-s 0 -w2 5'));
  assert(share(heavy_labels) > share(plain_labels) + 0.05, ...
         'weighting class 2 by 5 moved its share only from %.3f to %.3f', ...
         share(plain_labels), share(heavy_labels));
  % A weight for a label the data lack is ignored (with a warning on stderr).
  assert(isequal(train(c.y_train, c.X_train, '-s 0 -w7 5'), train(c.y_train, c.X_train, '-s 0')), ...
         'a weight for an absent label changed the model');
end

function repeatable_calls(c)
  y = c.y_train(1:1500);
  X = c.X_train(1:1500, :);
  for type = [1, 3, 4]  % the solvers that draw random orderings
    options = sprintf('-s %d', type);
    assert(isequal(train(y, X, options), train(y, X, options)), 'type %d: models differ', type);
  end
  train(y, X, '-s 0 -B -1 -c 3');
  assert(isequal(train(y, X), train(y, X, '-s 2 -c 1 -B 1 -e 0.01')), ...
         'a later call without options did not train with the defaults');
end

function cross_validation_every_type(c)
  y = c.y_train(1:2000);
  X = c.X_train(1:2000, :);
  for type = solver_types()
    options = sprintf('-s %d -v 5', type);
    [printed, first] = captured_call(@() train(y, X, options), 1);
    accuracy = first{1};
    assert(isempty(printed), 'type %d printed "%s" in the command window', type, printed);
    assert(isa(accuracy, 'double') && isequal(size(accuracy), [1 1]), 'type %d: not a 1x1 double', type);
    assert(accuracy >= 0 && accuracy <= 100, 'type %d: %g is not a percentage', type, accuracy);
    correct = accuracy * numel(y) / 100;
    assert(abs(correct - round(correct)) < 1e-9, 'type %d: %g%% of %d samples', type, accuracy, numel(y));
    assert(accuracy > 60, 'type %d: cross-validation accuracy %.2f%%', type, accuracy);
    assert(train(y, X, options) == accuracy, 'type %d: a second call differs', type);
  end
end

function cross_validation_near_held_out(c)
  cv = train(c.y_train, c.X_train, '-s 0 -v 5');
  [~, held_out] = predict(c.y_test, c.X_test, train(c.y_train, c.X_train, '-s 0'));
  assert(abs(cv - held_out) < 5, 'cross-validation %.2f%% against held-out %.2f%%', cv, held_out);
end

function cross_validation_leave_one_out()
  [y, X] = three_class_problem();
  y = y(1:12);
  X = X(1:12, :);
  for type = [2, 4]
    accuracy = train(y, X, sprintf('-s %d -v 12', type));
    correct = accuracy * 12 / 100;
    assert(abs(correct - round(correct)) < 1e-9 && accuracy > 50, 'type %d: %g%%', type, accuracy);
  end
end

function cross_validation_column_format(c)
  y = c.y_train(1:1500);
  X = c.X_train(1:1500, :);
  assert(train(y, X', '-s 1 -v 3', 'col') == train(y, X, '-s 1 -v 3'), 'col changed the accuracy');
end
