function cases = test_crash_safety(context)
% Inputs a careless or hostile caller may pass, and a long run of calls. Each
% runs in a child octave-cli (run_child), so a crash is reported as this case's
% failure; the child must finish without an Octave error, whatever the modules
% answer.
  setup = [
    'rand(''state'', 1); X = sprand(40, 10, 0.3); ' ...
    'y = 1 + (sum(X, 2) > median(sum(X, 2))); model = train(y, X, ''-s 0''); '
  ];
  risky = {
    % name                                code run after setup
    'w of integer type',                  'm = model; m.w = int8(m.w); predict(y, X, m);'
    'w complex',                          'm = model; m.w = complex(m.w, 1); predict(y, X, m);'
    'w sparse',                           'm = model; m.w = sparse(m.w); predict(y, X, m);'
    'Label sparse with a zero label',     'm = model; m.Label = sparse([0; 2]); predict(y, X, m);'
    'fields holding cells and structs',   'm = model; m.nr_class = {2}; m.bias = struct(); predict(y, X, m);'
    'nr_class 1e9',                       'm = model; m.nr_class = 1e9; predict(y, X, m);'
    'nr_class NaN and nr_feature Inf',    'm = model; m.nr_class = NaN; m.nr_feature = Inf; predict(y, X, m);'
    'nr_feature 2^31',                    'm = model; m.nr_feature = 2^31; predict(y, X, m);'
    'nr_feature 1e9 with a matching-looking w', 'm = model; m.nr_feature = 1e9; m.w = 1; predict(y, X, m);'
    'bias NaN',                           'm = model; m.bias = NaN; predict(y, X, m);'
    'a 1x2 struct array',                 'm = [model, model]; predict(y, X, m);'
    'a struct with 7 fields',             'm = model; m.extra = 1; predict(y, X, m);'
    'option text of 25000 characters',    'train(y, X, repmat(''-c 1 '', 1, 5000)); predict(y, X, model, repmat(''-b 0 '', 1, 5000));'
    'more than 1022 tokens',              'train(y, X, repmat(''x '', 1, 1100)); predict(y, X, model, repmat(''x '', 1, 1100));'
    '2000 weight options',                'train(y, X, repmat(''-w1 2 '', 1, 2000));'
    'option arguments that are not text', 'train(y, X, 5); train(y, X, {''-c 1''}); train(y, X, '''', 7); predict(y, X, model, 5); predict(y, X, model, '''', 7);'
    'option text of two rows',            'train(y, X, [''-c 1''; ''-c 2'']); predict(y, X, model, [''-b 1''; ''-b 0'']);'
    'option text beyond ASCII',           'train(y, X, char([45 99 32 200 201])); predict(y, X, model, char([45 98 32 255]));'
    'NaN, Inf and huge labels',           'for v = [NaN, Inf, -Inf, 1e20], t = y; t(3) = v; train(t, X); train(t, X, ''-v 3''); predict(t, X, model); end'
    'sparse label vectors with zeros',    'train(sparse(y - 1), X); train(sparse(y - 1), X, ''-v 2''); predict(sparse(y - 1), X, model);'
    'labels with several columns',        'train([y, y], X); train(y(:, [1 1 1]), X, ''-v 2'');'
    'logical, char and complex labels',   'train(y > 1, X); train(char(y + 48), X); train(complex(y, 1), X); predict(complex(y, 1), X, model);'
    'complex instances',                  'train(y, complex(X, X)); predict(y, complex(X, X), model); train(y, complex(X, X)'', '''', ''col'');'
    'NaN and Inf in the instances',       'Z = X; Z(1, 1) = NaN; Z(2, 2) = Inf; for s = solver_types(), train(y, Z, sprintf(''-s %d'', s)); end; predict(y, Z, model, ''-b 1'');'
    'empty matrices',                     'train([], sparse([])); train(zeros(0, 1), sparse(0, 5)); train(zeros(0, 1), sparse(0, 5), ''-v 2''); predict([], sparse([]), model); predict(zeros(0, 1), sparse(5, 0), model, '''', ''col''); train(ones(3, 1), sparse(3, 0));'
    'a single sample, a single class',    'train(1, sparse([1 2])); m = train(ones(40, 1), X, ''-s 0''); predict(y, X, m, ''-b 1''); train(ones(40, 1), X, ''-s 4'');'
    'one class per sample',               'for s = solver_types(), m = train((1:40)'', X, sprintf(''-s %d'', s)); predict((1:40)'', X, m); end'
    'more folds than samples',            'train(y(1:3), X(1:3, :), ''-v 10''); train(y, X, ''-v 1000'');'
    'infinite and tiny parameters',       'train(y, X, ''-c 1e999''); train(y, X, ''-e 1e999''); train(y, X, ''-e 1e-300 -s 1''); train(y, X, ''-B 1e300'');'
    'no output requested',                'train(y, X); train(y, X, ''-v 3''); train(); predict(y, X, model); predict(y, X); predict(y, X, model, ''-b 1'');'
    'a model of another feature count',   'predict(y, X(:, 1:3), model); predict(y, [X, X], model); predict(y, X(:, 1:3)'', model, '''', ''col'');'
  };
  cases = cell(rows(risky), 2);
  for k = 1:rows(risky)
    cases(k, :) = {risky{k, 1}, @() survives(context, [setup risky{k, 2}])};
  end
  cases(end + 1, :) = {'a thousand calls do not grow the resident memory', @() no_growth(context)};
end

function survives(context, code)
  [ok, report] = run_child(context, code);
  assert(ok, '%s', report);
end

% A thousand train and predict calls, successful and failing ones, must not
% grow the process: every call frees what it allocated.
function no_growth(c)
  code = [
    'rss = @() str2double(regexp(fileread(''/proc/self/status''), ''VmRSS:\s*(\d+)'', ''tokens'', ''once''));' ...
    '[y, X] = svmlight_read(''' fullfile(c.source_dir, 'data', 'names.svm') ''');' ...
    'y = y(1:300); X = X(1:300, :);' ...
    'damaged = setfield(train(y, X), ''w'', 1);' ...
    'calls = @(k) {train(y, X, sprintf(''-s %d'', mod(k, 7))), ' ...
    '              predict(y, X, train(y, X, ''-s 0''), ''-b 1''), ' ...
    '              train(y, X, ''-s 1 -v 3''), train(y, X, ''-c 0''), train(y(2:end), X), ' ...
    '              predict(y, X, damaged), predict(y, full(X), damaged), train(y, X, ''-w2 3 -w1 0.5'')};' ...
    'for k = 1:100, calls(k); end;' ...
    'before = rss();' ...
    'for k = 1:1000, calls(k); end;' ...
    'after = rss();' ...
    'fprintf(2, ''rss %d kB -> %d kB\n'', before, after);' ...
    'assert(after - before < 4096, ''resident memory grew by %d kB'', after - before);'
  ];
  [ok, report] = run_child(c, code);
  assert(ok, '%s', report);
end
