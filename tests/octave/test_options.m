function cases = test_options(context)
% The option texts of train: -q silences the solvers and nothing else, values
% that are not numbers are refused, -n takes a thread count.
  cases = {
    '-q: a seven-cost grid prints no solver progress; messages and warnings stay', @() quiet_grid(context)
    '-q: the same model and accuracy as without it', @() quiet_same_results(context)
    'values that are not numbers are refused with their option and the usage', @() not_numbers()
    'numbers parse as they always did: -e 1e999, -v 2.9, -s 2.9', @() numbers_as_before(context)
    '-n: a bad thread count is refused with the usage', @() bad_thread_counts()
    'predict: a -b value that is not a number is refused with the usage', @() predict_not_numbers()
  };
end

function [out, err] = child_streams(context, code)
% The stdout (the solvers' progress) and stderr (the core's warnings) of code
% run in a child octave-cli; the command window's text (mexPrintf) goes to
% stdout too, so each call here prints nothing of its own.
  script = [tempname() '.m'];
  out_file = [tempname() '.out'];
  err_file = [tempname() '.err'];
  cleanup = onCleanup(@() cellfun(@(f) delete_if_there(f), {script, out_file, err_file}));
  file = fopen(script, 'w');
  fprintf(file, 'addpath(''%s'');\n%s\n', context.mex_dir, code);
  fclose(file);
  status = system(sprintf('timeout -k 10 300 %s --no-gui --quiet --no-history %s >%s 2>%s', ...
                          context.octave, script, out_file, err_file));
  assert(status == 0, 'child octave-cli ended with status %d', status);
  out = fileread(out_file);
  err = fileread(err_file);
end

function delete_if_there(file)
  if exist(file, 'file')
    delete(file);
  end
end

function quiet_grid(c)
  data = sprintf('[y, X] = svmlight_read(''%s'');', fullfile(c.source_dir, 'data', 'names.svm'));
  grid = [data ' for C = 2 .^ (-3:3), a = train(y, X, sprintf(''-q -v 5 -c %g'', C)); end'];
  [out, err] = child_streams(c, grid);
  assert(isempty(out), 'with -q the grid printed %d bytes: %s', numel(out), out(1:min(end, 200)));
  assert(isempty(err), 'stderr: %s', err);
  [out, ~] = child_streams(c, strrep(grid, '-q ', ''));
  assert(numel(strfind(out, sprintf('\n'))) > 100, 'without -q the grid printed too little');
  % A front-end message and a core warning are not progress: both stay, in
  % the command window (the child's stdout).
  [out, err] = child_streams(c, [data ' train(y, X, ''-q -c 0''); train(y, X, ''-q -w7 2'');']);
  expected = "Error: C <= 0\nwarning: class label 7 specified in weight is not found\n";
  assert(strcmp(out, expected), 'message and warning: [%s]', out);
  assert(isempty(err), 'stderr: [%s]', err);
end

function quiet_same_results(c)
  y = c.y_train;
  X = c.X_train;
  for type = [0 1 3 4]
    options = sprintf('-s %d -c 2', type);
    assert(isequal(train(y, X, ['-q ' options]), train(y, X, options)), 'type %d model', type);
    assert(isequal(train(y, X, [options ' -v 3 -q']), train(y, X, [options ' -v 3'])), ...
           'type %d accuracy', type);
  end
end

function not_numbers()
  y = [1; -1; 1];
  X = sparse([1 0; 0 1; 1 1]);
  usage = usage_text('train');
  cases = {
    '-s abc',          "Error: -s abc: the value is not a number\n"
    '-B abc',          "Error: -B abc: the value is not a number\n"
    '-c 1x',           "Error: -c 1x: the value is not a number\n"
    '-w99999999999 2', "Error: -w99999999999 2: the class label 99999999999 is outside the integer range\n"
    '-s 2147483648',   "Error: -s 2147483648: the value is outside the integer range\n"
    '-v abc',          "Error: -v abc: the value is not a number\n"
    '-n x',            "Error: -n x: the value is not a number\n"
    '-s 1e9',          "Error: -s 1e9: the value must be written in plain decimal digits\n"
  };
  for k = 1:rows(cases)
    [printed, out] = captured_call(@() train(y, X, cases{k, 1}), 1);
    assert(strcmp(printed, [cases{k, 2} usage]), '%s printed [%s]', cases{k, 1}, printed);
    assert(isequal(size(out{1}), [0 0]), '%s: result not empty', cases{k, 1});
  end
end

function numbers_as_before(c)
  y = c.y_train;
  X = c.X_train;
  assert(isequal(train(y, X, '-q -e 1e999'), train(y, X, '-q')), '-e 1e999 is not the default');
  assert(isequal(train(y, X, '-q -v 2.9'), train(y, X, '-q -v 2')), '-v 2.9 is not -v 2');
  assert(isequal(train(y, X, '-q -s 2.9'), train(y, X, '-q -s 2')), '-s 2.9 is not -s 2');
end

function bad_thread_counts()
  y = [1; -1; 1];
  X = sparse([1 0; 0 1; 1 1]);
  usage = usage_text('train');
  rule = 'the thread count must be a whole number from 1 to 1024';
  for value = {'0', '-1', '2.5', '1025'}
    [printed, out] = captured_call(@() train(y, X, ['-n ' value{1}]), 1);
    expected = [sprintf('Error: -n %s: %s\n', value{1}, rule) usage];
    assert(strcmp(printed, expected), '-n %s printed [%s]', value{1}, printed);
    assert(isequal(size(out{1}), [0 0]), '-n %s: result not empty', value{1});
  end
  printed = captured_call(@() train(y, X, '-n'), 1);
  expected = [sprintf('Error: -n needs a thread count, a whole number from 1 to 1024\n') usage];
  assert(strcmp(printed, expected), '-n alone printed [%s]', printed);
end

function predict_not_numbers()
  y = [1; -1; 1];
  X = sparse([1 0; 0 1; 1 1]);
  model = train(y, X, '-q -s 0');
  usage = usage_text('predict');
  cases = {
    '-b abc', "Error: -b abc: the value is not a number\n"
    '-b 1e10', "Error: -b 1e10: the value is outside the integer range\n"
  };
  for k = 1:rows(cases)
    [printed, out] = captured_call(@() predict(y, X, model, cases{k, 1}), 3);
    assert(strcmp(printed, [cases{k, 2} usage]), '%s printed [%s]', cases{k, 1}, printed);
    assert(all(cellfun(@(o) isequal(size(o), [0 0]), out)), '%s: outputs not empty', cases{k, 1});
  end
  % -b 0.5 is -b 0 as before (whole values truncate).
  [~, out] = captured_call(@() predict(y, X, model, '-b 0.5'), 3);
  [~, plain] = captured_call(@() predict(y, X, model), 3);
  assert(isequal(out, plain), '-b 0.5 is not -b 0');
end
