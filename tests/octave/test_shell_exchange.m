function cases = test_shell_exchange(context)
% Data and models moved between Octave and the shell tools kelp-train and
% kelp-predict (built beside the modules), in both directions, through
% svmlight_write, classifier_write and classifier_read.
  cases = {
    'a model trained in Octave predicts the same in kelp-predict', @() octave_model_to_shell(context)
    'a model trained by kelp-train predicts the same in Octave', @() shell_model_to_octave(context)
    'class names cross between Octave and the shell tools both ways', @() names_exchange(context)
    'a regression model trained in Octave predicts the same values in kelp-predict', @() regression_exchange(context)
  };
end

% train -s 9 on real targets: the struct of a regression model, predict's
% values and measures, and the same (to the file's 16 digits) from
% kelp-predict on the model classifier_write wrote. The test targets are
% whole numbers, which svmlight_write takes.
function regression_exchange(c)
  targets = @(X, y) full(sum(X, 2)) / 4 + y;
  model = train(targets(c.X_train, c.y_train) + 0.01, c.X_train, '-s 9 -p 0 -B 1 -q');
  assert(isempty(model.nr_class) && isempty(model.Label) && ...
         isequal(size(model.w), [1, columns(c.X_train) + 1]), 'the model has the wrong shape');
  y = round(100 * targets(c.X_test, c.y_test)) / 100;
  [values, measures] = predict(y, c.X_test, model);
  assert(close_to(values, augmented(c.X_test, model) * model.w', 1e-12), 'values');
  r = corrcoef(values, y);
  assert(abs(measures(1) - mean((values - y) .^ 2)) <= 1e-12 * measures(1) && ...
         abs(measures(2) - r(1, 2) ^ 2) <= 1e-12 && measures(2) > 0.2, ...
         'measures [%g; %g]', measures);
  files = temp_files(3);
  cleanup = onCleanup(@() delete_files(files));
  classifier_write(files{1}, model);
  svmlight_write(files{2}, round(y), c.X_test);
  printed = shell(c, 'kelp-predict', sprintf('"%s" "%s" "%s"', files{2}, files{1}, files{3}));
  shell_values = str2double(strsplit(strtrim(fileread(files{3})), "\n"))';
  assert(close_to(shell_values, values, 1e-13), 'kelp-predict''s values differ by %g', ...
         max(abs(shell_values - values)));
  [~, shell_measures] = predict(round(y), c.X_test, model);
  expected = sprintf("Mean squared error = %g (regression)\nSquared correlation coefficient = %g (regression)\n", ...
                     shell_measures);
  assert(strcmp(printed, expected), 'kelp-predict printed "%s", expected "%s"', printed, expected);
end

function octave_model_to_shell(c)
  [y, X] = deal(c.y_test, c.X_test);
  for options = {'-s 2 -B 1 -q', '-s 4 -q', '-s 0 -q'}
    model = train(c.y_train, c.X_train, options{1});
    [expected, ~, ~] = predict(y, X, model);
    files = temp_files(3);
    cleanup = onCleanup(@() delete_files(files));
    classifier_write(files{1}, model);
    svmlight_write(files{2}, y, X);
    shell(c, 'kelp-predict', sprintf('"%s" "%s" "%s"', files{2}, files{1}, files{3}));
    labels = str2double(strsplit(strtrim(fileread(files{3})), "\n"))';
    assert(isequal(labels, expected), '%s: %d of %d labels differ', options{1}, ...
           sum(labels ~= expected), numel(expected));
  end
end

function shell_model_to_octave(c)
  files = temp_files(4);
  cleanup = onCleanup(@() delete_files(files));
  svmlight_write(files{1}, c.y_train, c.X_train);
  svmlight_write(files{2}, c.y_test, c.X_test);
  shell(c, 'kelp-train', sprintf('-q -s 1 -B 1 "%s" "%s"', files{1}, files{3}));
  shell(c, 'kelp-predict', sprintf('"%s" "%s" "%s"', files{2}, files{3}, files{4}));
  model = classifier_read(files{3});
  assert(isequal(fieldnames(model)', {'Parameters', 'nr_class', 'nr_feature', 'bias', 'Label', 'w'}), ...
         'fields %s', strjoin(fieldnames(model)', ' '));
  assert(model.Parameters == 1 && model.nr_class == 2 && model.bias == 1 && ...
         model.nr_feature == columns(c.X_train) && isequal(size(model.w), [1, model.nr_feature + 1]), ...
         'the model read has the wrong shape');
  expected = str2double(strsplit(strtrim(fileread(files{4})), "\n"))';
  [labels, accuracy] = predict(c.y_test, c.X_test, model);
  assert(isequal(labels, expected), '%d labels differ from kelp-predict''s', sum(labels ~= expected));
  assert(accuracy(1) > c.chance + 10, 'accuracy %g', accuracy(1));
  % The same weights as train's, to the file's 16 digits.
  octave_model = train(c.y_train, c.X_train, '-q -s 1 -B 1');
  assert(max(abs(model.w - octave_model.w)) <= 1e-15 * max(abs(octave_model.w)), 'weights differ');
end

% A names data set and its models, both ways: Octave's names model predicts
% the same names in kelp-predict, and kelp-train -N makes Octave's model from
% the file svmlight_write wrote. The names sort against the numbers' order
% (female 1 is 'she', male 2 is 'he'), so codes taken from the numbers or from
% the first appearance would show.
function names_exchange(c)
  names = {'she'; 'he'};
  [y_train, y_test] = deal(names(c.y_train), names(c.y_test));
  files = temp_files(5);
  cleanup = onCleanup(@() delete_files(files));
  model = train(y_train, c.X_train, '-s 0 -q');
  [expected, accuracy] = predict(y_test, c.X_test, model);
  assert(iscellstr(expected), 'predict gave no names');
  classifier_write(files{1}, model);
  svmlight_write(files{2}, y_test, c.X_test);
  output = shell(c, 'kelp-predict', sprintf('"%s" "%s" "%s"', files{2}, files{1}, files{3}));
  labels = strsplit(strtrim(fileread(files{3})), "\n")';
  assert(isequal(labels, expected), '%d of %d names differ', sum(~strcmp(labels, expected)), ...
         numel(expected));
  line = sprintf('Accuracy = %g%% (', accuracy(1));
  assert(strncmp(output, line, numel(line)), 'kelp-predict: %s, predict: %g', output, accuracy(1));

  svmlight_write(files{4}, y_train, c.X_train);
  assert(isequal(svmlight_read(files{4}, 'names'), y_train), 'the names file reads back other names');
  shell(c, 'kelp-train', sprintf('-q -s 0 -N "%s" "%s"', files{4}, files{5}));
  shell_model = classifier_read(files{5});
  assert(isequal(shell_model.ClassNames, model.ClassNames) && isequal(shell_model.Label, model.Label), ...
         'kelp-train named the classes otherwise');
  assert(max(abs(shell_model.w - model.w)) <= 1e-15 * max(abs(model.w)), 'weights differ');
  assert(isequal(predict(y_test, c.X_test, shell_model), expected), 'the shell model predicts otherwise');
end

% ------------------------------------------------------------ helpers

% Runs one of the command-line tools built beside the modules; its output.
function output = shell(c, tool, arguments)
  program = fullfile(fileparts(c.mex_dir), 'tools', tool);
  assert(exist(program, 'file') == 2, 'no %s in %s', tool, fileparts(program));
  [status, output] = system(sprintf('"%s" %s 2>&1', program, arguments));
  assert(status == 0, '%s %s failed (%d): %s', tool, arguments, status, output);
end

function files = temp_files(count)
  files = arrayfun(@(k) [tempname() '.txt'], 1:count, 'UniformOutput', false);
end
