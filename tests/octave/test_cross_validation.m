function cases = test_cross_validation(context)
% train with -v n: the cross-validation accuracy as a 1x1 double.
  cases = {
    '-v 5 gives a repeatable percentage of whole samples, every type', @() every_type(context)
    '-v 5 lands near the held-out accuracy', @() near_held_out(context)
    'folds of one sample (-v l) give a multiple of 100/l', @() leave_one_out()
    'col gives the same accuracy', @() column_format(context)
  };
end

function every_type(c)
  y = c.y_train(1:2000);
  X = c.X_train(1:2000, :);
  for type = 0:6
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

function near_held_out(c)
  cv = train(c.y_train, c.X_train, '-s 0 -v 5');
  [~, held_out] = predict(c.y_test, c.X_test, train(c.y_train, c.X_train, '-s 0'));
  assert(abs(cv - held_out) < 5, 'cross-validation %.2f%% against held-out %.2f%%', cv, held_out);
end

function leave_one_out()
  [y, X] = three_class_problem();
  y = y(1:12);
  X = X(1:12, :);
  for type = [2, 4]
    accuracy = train(y, X, sprintf('-s %d -v 12', type));
    correct = accuracy * 12 / 100;
    assert(abs(correct - round(correct)) < 1e-9 && accuracy > 50, 'type %d: %g%%', type, accuracy);
  end
end

function column_format(c)
  y = c.y_train(1:1500);
  X = c.X_train(1:1500, :);
  assert(train(y, X', '-s 1 -v 3', 'col') == train(y, X, '-s 1 -v 3'), 'col changed the accuracy');
end
