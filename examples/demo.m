function demo(mex_dir)
% DEMO  Guess a first name's gender from its letters with kelp's train and predict,
%   and the year of a State of the Union passage from its words.
%   demo(mex_dir) loads data/names.svm (8003 English first names as character
%   n-grams, label 1 = female, 2 = male), compares a few solver types by 5-fold
%   cross-validation, chooses C by a search (-C) and measures the ROC-AUC of
%   the out-of-fold scores, trains on 80% of the names, tests on the rest, and shows
%   class probabilities for a few held-out names. Then it loads data/sotu.svm
%   (3699 passages of the addresses 1790-2021 as word counts, the target the year
%   in centuries from 1900), trains two regression types on the first 80% and
%   predicts the rest: addresses the training rows do not contain. mex_dir holds
%   train.mex and predict.mex (and svmlight_read.mex). The solvers print their own
%   progress lines as they go.

  root = fileparts(fileparts(mfilename('fullpath')));
  addpath(mex_dir);
  genders = {'female', 'male'};

  step('Loading data/names.svm');
  [y, X, names] = svmlight_read(fullfile(root, 'data', 'names.svm'));
  grams = strsplit(strtrim(fileread(fullfile(root, 'data', 'names.features'))), "\n");
  grams = regexprep(grams, '^\d+ ', '');
  printf('%d names (%d female, %d male), %d n-gram features\n', numel(y), ...
         sum(y == 1), sum(y == 2), columns(X));

  step('5-fold cross-validation on all names');
  types = [0, 1, 2, 3, 4];
  titles = {'L2 logistic regression', 'L2-loss SVM (dual)', 'L2-loss SVM (primal)', ...
            'L1-loss SVM (dual)', 'Crammer-Singer SVM'};
  accuracy = zeros(size(types));
  for k = 1:numel(types)
    accuracy(k) = train(y, X, sprintf('-s %d -v 5', types(k)));
  end
  printf('\n%-4s %-24s %s\n', 'type', 'solver', 'cross-validation accuracy');
  for k = 1:numel(types)
    printf('%-4d %-24s %6.2f%%\n', types(k), titles{k}, accuracy(k));
  end

  step('Choosing C for logistic regression: -C searches a doubling grid on one 5-fold split');
  % Each fold starts its solve from its weights at the previous cost; -q keeps
  % the solvers quiet, so only the table below is printed.
  [best, table] = train(y, X, '-s 0 -C -q');
  printf('\nC and cross-validation accuracy, %d costs:\n', rows(table));
  cells = arrayfun(@(k) sprintf('%10.4g %6.2f%%', table(k, 1), table(k, 2)), 1:rows(table), ...
                   'UniformOutput', false);
  for k = 1:4:numel(cells)
    printf('%s\n', strjoin(cells(k:min(k + 3, end)), '   '));
  end
  printf('best: C = %g, %.2f%%\n', best(1), best(2));

  step('ROC-AUC from the out-of-fold scores at that C');
  % scores(i) is name i's decision value from the fold model that did not
  % train on it; positive favours the first label of y.
  [cv_accuracy, ~, scores] = train(y, X, sprintf('-s 0 -c %g -v 5 -q', best(1)));
  first = y == y(1);
  [~, order] = sort(scores);
  ranks(order) = 1:numel(scores);
  auc = (sum(ranks(first)) - sum(first) * (sum(first) + 1) / 2) / (sum(first) * sum(~first));
  printf('accuracy %.2f%%, ROC-AUC %.4f (scoring %s against %s)\n', cv_accuracy, auc, ...
         genders{y(1)}, genders{3 - y(1)});

  step('Train on the first 80% of the names, test on the other 20%');
  cut = round(0.8 * numel(y));
  train_rows = 1:cut;
  test_rows = cut + 1:numel(y);
  model = train(y(train_rows), X(train_rows, :), '-s 0 -c 4');
  [predicted, test_accuracy, probabilities] = predict(y(test_rows), X(test_rows, :), model, '-b 1');
  printf('\nlogistic regression, C = 4: %d training names, %d test names\n', cut, numel(test_rows));
  printf('test accuracy %.2f%% (always answering "female" would score %.2f%%)\n', ...
         test_accuracy(1), 100 * mean(y(test_rows) == 1));

  step('Class probabilities for a few held-out names');
  printf('%-12s %-7s %-9s %8s %8s\n', 'name', 'truth', 'predicted', ...
         ['P(' genders{model.Label(1)} ')'], ['P(' genders{model.Label(2)} ')']);
  for i = 1:8
    printf('%-12s %-7s %-9s %8.3f %8.3f\n', names{test_rows(i)}, genders{y(test_rows(i))}, ...
           genders{predicted(i)}, probabilities(i, 1), probabilities(i, 2));
  end

  step('The n-grams that weigh most');
  % One weight row scores Label(1) against Label(2); the last column is the bias.
  w = model.w(1, 1:model.nr_feature);
  [~, order] = sort(w, 'descend');
  printf('towards %-6s: %s\n', genders{model.Label(1)}, strjoin(grams(order(1:10)), '  '));
  printf('towards %-6s: %s\n', genders{model.Label(2)}, strjoin(grams(order(end:-1:end - 9)), '  '));
  printf('(^ marks the start of a name, $ its end)\n');

  regression(root);
end

% The year of a passage from its words: the regression types on data/sotu.svm.
function regression(root)
  step('Loading data/sotu.svm');
  [t, X, about] = svmlight_read(fullfile(root, 'data', 'sotu.svm'), 'targets');
  words = strsplit(strtrim(fileread(fullfile(root, 'data', 'sotu.features'))), "\n");
  words = regexprep(words, '^\d+ ', '');
  year = @(v) 1900 + 100 * v;  % the target is (year - 1900) / 100
  printf('%d passages of the addresses %d-%d, %d word features\n', numel(t), ...
         round(year(min(t))), round(year(max(t))), columns(X));

  step('Train on the first 80% of the passages, predict the other 20%');
  % The addresses were shuffled whole, so the last 20% are unseen speeches.
  cut = round(0.8 * numel(t));
  train_rows = 1:cut;
  test_rows = cut + 1:numel(t);
  types = {'-s 11', '-s 9 -p 0'};
  titles = {'L1-loss SVR (dual), p = 0.1 (ten years)', 'ridge regression (-s 9, p = 0)'};
  values = cell(size(types));
  measures = zeros(numel(types), 2);
  for k = 1:numel(types)
    model = train(t(train_rows), X(train_rows, :), types{k});
    [values{k}, measures(k, :)] = predict(t(test_rows), X(test_rows, :), model);
    if k == 1
      kept = model;
    end
  end
  mean_only = mean((t(test_rows) - mean(t(train_rows))) .^ 2);
  printf('\n%d training passages, %d test passages\n', cut, numel(test_rows));
  printf('%-10s %-42s %8s %6s %16s\n', 'options', 'solver', 'MSE', 'r^2', 'RMS error, years');
  for k = 1:numel(types)
    printf('%-10s %-42s %8.4f %6.3f %16.1f\n', types{k}, titles{k}, measures(k, 1), ...
           measures(k, 2), 100 * sqrt(measures(k, 1)));
  end
  printf('%-10s %-42s %8.4f %6s %16.1f\n', '', 'always the training mean', mean_only, '', ...
         100 * sqrt(mean_only));

  step('Held-out addresses: the year, and the mean of their passages'' predictions (-s 11)');
  address = regexprep(about(test_rows), ', passage .*$', '');
  names = unique(address, 'stable');
  printf('%-40s %9s\n', 'address', 'predicted');
  for i = 1:min(8, numel(names))
    mine = strcmp(address, names{i});
    printf('%-40s %9.0f\n', names{i}, year(mean(values{1}(mine))));
  end

  step('The words that weigh most (-s 11)');
  w = kept.w(1:kept.nr_feature);
  [~, order] = sort(w, 'descend');
  printf('towards later:   %s\n', strjoin(words(order(1:10)), '  '));
  printf('towards earlier: %s\n', strjoin(words(order(end:-1:end - 9)), '  '));
end

function step(what)
  printf('\n== %s\n', what);
end
