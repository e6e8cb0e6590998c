function cases = test_prediction(context)
% predict.mex: the three outputs against values computed here, probabilities,
% column format, and models that went through save and load.
  models = struct();
  for type = solver_types()
    models.(sprintf('s%d', type)) = train(context.y_train, context.X_train, sprintf('-s %d', type));
  end
  cases = {
    'outputs agree with the weights, for every solver type', @() outputs_from_weights(context, models)
    '-b 1 gives logistic probabilities whose rows sum to 1', @() probabilities(context, models.s0)
    '-b with another solver type prints why and gives decision values', @() probabilities_refused(context, models)
    'a model trained with -b 1 gives the probabilities of its sigmoids', @() calibrated(context, models)
    'col reads instances as columns, in train and in predict', @() column_format(context)
    'a model survives save and load', @() save_and_load(context, models.s4)
    'features beyond nr_feature are dropped', @() extra_features(context, models.s2)
    'an empty test set gives empty outputs and a NaN accuracy', @() empty_test_set(context, models.s2)
    'only labels equal to the prediction count as correct', @() accuracy_counts_exact_labels(models.s2)
    'a regression model gives values, [MSE; squared correlation] and its decision values', @() regression_outputs(context)
  };
end

% A regression model by hand (train's layout: nr_class and Label empty, w one
% row): its values are the scores of that row, its measures those of the
% values against the targets, in both layouts and for -b 1 (refused).
function regression_outputs(c)
  n = columns(c.X_train);
  w = linspace(-1, 1, n + 1);
  targets = c.X_test(:, 1:n) * w(1:end - 1)' + w(end) + 0.1 * sin(1:rows(c.X_test))';
  for type = 9:11
    model = struct('Parameters', type, 'nr_class', [], 'nr_feature', n, 'bias', 1, ...
                   'Label', [], 'w', w);
    [values, measures, scores] = predict(targets, c.X_test, model);
    expected = augmented(c.X_test, model) * model.w';
    assert(close_to(values, expected, 1e-12), 'type %d: values', type);
    assert(isequal(scores, values), 'type %d: decision values', type);
    assert(isequal(size(measures), [2 1]), 'type %d: measures %dx%d', type, size(measures));
    mse = mean((values - targets) .^ 2);
    r = corrcoef(values, targets);
    assert(abs(measures(1) - mse) <= 1e-12 * mse && abs(measures(2) - r(1, 2) ^ 2) <= 1e-12, ...
           'type %d: measures [%g; %g], expected [%g; %g]', type, measures, mse, r(1, 2) ^ 2);
    [printed, col_values, col_measures] = evalc('predict(targets, c.X_test'', model, ''-b 1'', ''col'')');
    assert(strcmp(printed, "probability output is only supported for logistic regression\n"), ...
           'type %d: printed "%s"', type, printed);
    assert(isequal(col_values, values) && isequal(col_measures, measures), 'type %d: col', type);
  end
end

function outputs_from_weights(c, models)
  for type = solver_types()
    model = models.(sprintf('s%d', type));
    [labels, accuracy, scores] = predict(c.y_test, c.X_test, model);
    expected = augmented(c.X_test, model) * model.w';
    assert(close_to(scores, expected, 1e-12), 'type %d: decision values', type);
    if columns(scores) == 1
      expected_labels = model.Label(2 - (scores > 0));  % one row scores Label(1) against Label(2)
    else
      [~, best] = max(scores, [], 2);
      expected_labels = model.Label(best);
    end
    assert(isequal(labels, expected_labels), 'type %d: labels', type);
    assert(isequal(size(accuracy), [1 1]) && abs(accuracy - 100 * mean(labels == c.y_test)) < 1e-9, ...
           'type %d: accuracy %g', type, accuracy);
  end
end

function probabilities(c, model)
  [labels, accuracy, p] = predict(c.y_test, c.X_test, model, '-b 1');
  assert(isequal(size(p), [numel(c.y_test), 2]), 'probabilities are %s', mat2str(size(p)));
  assert(all(abs(sum(p, 2) - 1) < 1e-12), 'a row does not sum to 1');
  score = augmented(c.X_test, model) * model.w';
  assert(close_to(p(:, 1), 1 ./ (1 + exp(-score)), 1e-12), 'P(Label(1)) is not the logistic of the score');
  [plain_labels, plain_accuracy] = predict(c.y_test, c.X_test, model);
  assert(isequal(labels, plain_labels) && accuracy == plain_accuracy, ...
         'labels differ with and without probabilities');
  for option = {'-b 2', '-b -1', '-bx 1', '-b 0 -b 1'}  % any non-zero value, the last -b wins
    [~, ~, q] = predict(c.y_test, c.X_test, model, option{1});
    assert(isequal(q, p), '"%s" did not give probabilities', option{1});
  end
  % One versus rest: each class's logistic, normalised over the classes.
  [y, X] = three_class_problem();
  model = train(y, X, '-s 0');
  [~, ~, p] = predict(y, X, model, '-b 1');
  logistic = 1 ./ (1 + exp(-augmented(X, model) * model.w'));
  assert(close_to(p, logistic ./ sum(logistic, 2), 1e-12), 'three-class probabilities');
end

function probabilities_refused(c, models)
  for type = 1:6
    model = models.(sprintf('s%d', type));
    [printed, with_b] = captured_call(@() predict(c.y_test, c.X_test, model, '-b 1'), 3);
    assert(strcmp(printed, "probability output is only supported for logistic regression\n"), ...
           'type %d printed "%s"', type, printed);
    [~, ~, scores] = predict(c.y_test, c.X_test, model);
    assert(isequal(with_b{3}, scores), 'type %d: not the decision values', type);
  end
end

% -b 1 at training keeps the model and adds Sigmoid; predict's -b 1 puts each
% score column through its sigmoid (two classes: p and 1 - p; more: normalised).
function calibrated(c, models)
  y = c.y_train(1:2000);
  X = c.X_train(1:2000, :);
  svm = train(y, X, '-s 2 -b 1 -q');
  plain = train(y, X, '-s 2 -q');
  assert(isequal(rmfield(svm, 'Sigmoid'), plain), '-b 1 changed the model itself');
  assert(isequal(fieldnames(svm)', {'Parameters', 'nr_class', 'nr_feature', 'bias', 'Label', 'w', 'Sigmoid'}), ...
         'fields %s', strjoin(fieldnames(svm)', ' '));
  assert(isequal(size(svm.Sigmoid), [2 1]) && svm.Sigmoid(1) < 0, 'Sigmoid %s', mat2str(svm.Sigmoid));
  [labels, accuracy, p] = predict(c.y_test, c.X_test, svm, '-b 1');
  score = augmented(c.X_test, svm) * svm.w';
  expected = 1 ./ (1 + exp(svm.Sigmoid(1) * score + svm.Sigmoid(2)));
  assert(close_to(p, [expected, 1 - expected], 1e-12), 'two-class probabilities');
  [plain_labels, plain_accuracy] = predict(c.y_test, c.X_test, svm);
  assert(isequal(labels, plain_labels) && accuracy == plain_accuracy, 'labels differ with -b 1');
  % Through save and load, and orderfields (Sigmoid then sits among the six).
  file = [tempname() '.mat'];
  cleanup = onCleanup(@() delete(file));
  save('-binary', file, 'svm');
  loaded = load(file);
  [~, ~, q] = predict(c.y_test, c.X_test, orderfields(loaded.svm), '-b 1');
  assert(isequal(q, p), 'probabilities differ after save, load and orderfields');
  % Type 0 stays as it is.
  assert(isequal(train(y, X, '-s 0 -b 1 -q'), train(y, X, '-s 0 -q')), '-s 0 -b 1 differs');
  % One versus rest and Crammer-Singer: a sigmoid per column, normalised.
  [y3, X3] = three_class_problem();
  for type = [1, 4]
    model = train(y3, X3, sprintf('-s %d -b 1 -q', type));
    assert(isequal(size(model.Sigmoid), [2 3]), 'type %d: Sigmoid %s', type, mat2str(size(model.Sigmoid)));
    [~, ~, p3] = predict(y3, X3, model, '-b 1');
    each = 1 ./ (1 + exp(model.Sigmoid(1, :) .* (augmented(X3, model) * model.w') + model.Sigmoid(2, :)));
    assert(close_to(p3, each ./ sum(each, 2), 1e-12), 'type %d: three-class probabilities', type);
    assert(all(abs(sum(p3, 2) - 1) < 1e-12), 'type %d: a row does not sum to 1', type);
  end
  % A damaged Sigmoid is refused, as any damaged field is.
  bad = svm;
  bad.Sigmoid = [1 2 3];
  printed = captured_call(@() predict(c.y_test, c.X_test, bad, '-b 1'), 3);
  assert(! isempty(strfind(printed, 'field Sigmoid must be a real double 2 x weight_columns matrix')), ...
         'printed "%s"', printed);
end

function column_format(c)
  y = c.y_train(1:1500);
  X = c.X_train(1:1500, :);
  for type = [0, 3, 4]
    options = sprintf('-s %d', type);
    by_rows = train(y, X, options);
    assert(isequal(train(y, X', options, 'col'), by_rows), 'type %d: col model differs', type);
    for b = {'-b 0', '-b 1'}
      outputs_rows = cell(1, 3);
      outputs_cols = cell(1, 3);
      [outputs_rows{:}] = predict(c.y_test, c.X_test, by_rows, b{1});
      [outputs_cols{:}] = predict(c.y_test, c.X_test', by_rows, b{1}, 'col');
      assert(isequal(outputs_cols, outputs_rows), 'type %d %s: col predictions differ', type, b{1});
    end
  end
end

function save_and_load(c, model)
  [labels, accuracy, scores] = predict(c.y_test, c.X_test, model);
  for format = {'-binary', '-text', '-v7'}
    file = [tempname() '.model'];
    cleanup = onCleanup(@() delete(file));
    save(format{1}, file, 'model');
    loaded = load(file);
    assert(isequal(loaded.model, model), '%s: the loaded struct differs', format{1});
    [labels2, accuracy2, scores2] = predict(c.y_test, c.X_test, loaded.model);
    assert(isequal({labels2, accuracy2, scores2}, {labels, accuracy, scores}), ...
           '%s: predictions differ after loading', format{1});
  end
end

function extra_features(c, model)
  wide = [c.X_test, sparse(ones(rows(c.X_test), 5))];
  [labels, accuracy, scores] = predict(c.y_test, wide, model);
  [labels2, accuracy2, scores2] = predict(c.y_test, c.X_test, model);
  assert(isequal({labels, accuracy, scores}, {labels2, accuracy2, scores2}), ...
         'five extra columns changed the result');
end

function empty_test_set(c, model)
  [printed, outputs] = captured_call(@() predict(zeros(0, 1), sparse(0, columns(c.X_test)), model), 3);
  assert(isempty(printed), 'printed "%s"', printed);
  assert(isequal(size(outputs{1}), [0 1]) && isequal(size(outputs{3}), [0 1]), 'outputs 1 and 3 not 0x1');
  assert(isnan(outputs{2}), 'accuracy %g, not NaN', outputs{2});
end

function accuracy_counts_exact_labels(model)
  X = sparse(4, model.nr_feature);  % empty rows: every prediction is the same
  label = predict(ones(4, 1), X, model);
  [~, accuracy] = predict(label + [0; 0; 0.5; -0.5], X, model);
  assert(accuracy == 50, 'accuracy %g with two of four labels off by 0.5', accuracy);
end
