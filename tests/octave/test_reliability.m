function cases = test_reliability(context)
% What a careless call or a long one must not do to the host: take the
% session's memory, lose its result to a host error, read a reordered model
% as garbage, leak on every call, or ignore Ctrl-C until it returns.
  y = context.y_train(1:300);
  X = context.X_train(1:300, :);
  model = train(y, X, '-q');
  cases = {
    'predict reads a model struct whose fields orderfields sorted', @() reordered_model(context, model)
    'more outputs than a call gives: message, usage, every output empty', @() too_many_outputs(y, X, model)
    'a feature count beyond the physical memory is refused before allocating', @() huge_feature_count(context)
    'Ctrl-C ends a long train of every type at once, leaks nothing, Octave handles it', @() interrupted_training(context)
    'no call leaks even a few bytes (200000 calls of each kind)', @() no_leak_per_call(context)
  };
end

% Read by position, Label was taken for the solver type: every label came out
% 0 and the accuracy 0, without a message.
function reordered_model(c, model)
  expected = cell(1, 3);
  [expected{:}] = predict(c.y_test, c.X_test, model);
  for order = {orderfields(model), orderfields(model, [6 5 4 3 2 1])}
    [printed, got] = captured_call(@() predict(c.y_test, c.X_test, order{1}), 3);
    assert(isempty(printed), 'printed "%s"', printed);
    assert(isequal(got, expected), 'reordered fields change the prediction');
  end
end

% The host's own error for an output left unset lost the trained model.
function too_many_outputs(y, X, model)
  cases = {
    'train',      @() train(y, X, '-q'),   2, ["Error: train gives 1 output here, not 2\n" usage_text('train')]
    'predict',    @() predict(y, X, model), 4, ["Error: predict gives 3 outputs here, not 4\n" usage_text('predict')]
  };
  expect_failures(cases);
end

% printf '1 2147483647:1\n' | kelp-train -B -1 had the kernel kill the
% process at 22 GB; in Octave it would take the session with it. The child
% runs under a limit of its address space, so a check that fails ends in a
% failed allocation there, never in this machine's out-of-memory killer.
function huge_feature_count(c)
  physical_gib = physical_memory_gib();
  if physical_gib >= 128
    return;  % 2^31 features need 128 GiB with -s 2: a machine this large could train them
  end
  code = [
    'for call = {@() train(1, sparse(2^31 - 2, 1), ''-q'', ''col''), ' ...
    '            @() train([1; -1], sparse(2^31 - 2, 2), ''-q -v 2'', ''col'')}, ' ...
    '  printed = evalc(''r = call{1}();''); ' ...
    '  fprintf(2, ''result %s %s\n'', class(r), mat2str(size(r))); ' ...
    '  fprintf(2, ''printed %s'', printed); ' ...
    'end'
  ];
  [ok, report] = run_child(c, code, 8 * 2^20);
  assert(ok, '%s', report);
  expected = 'printed Error: the weight and work vectors of 2147483647 features need 128.0 GiB, more than the';
  assert(numel(strfind(report, expected)) == 2, 'not refused: %s', report);
  assert(numel(strfind(report, 'result double [0 0]')) == 2, 'results not empty: %s', report);
end

% Octave runs interactively on commands from a file, as a user at the prompt:
% each statement schedules a SIGINT half a second on, trains what would take
% seconds to minutes, then prints 'went on'. The interrupt must end train
% with its message, stay pending so that Octave abandons the rest of the
% statement ('went on' never appears) and return to the prompt, where the
% next statement runs. Nothing the interrupted calls held may stay behind.
function interrupted_training(c)
  commands = {
    'rand(''state'', 1); randn(''state'', 1);'
    'X = sprandn(20000, 500, 0.02); two = sign(randn(20000, 1)); many = 1 + mod((1:20000)'', 300);'
    'rss = @() str2double(regexp(fileread(''/proc/self/status''), ''VmRSS:\s*(\d+)'', ''tokens'', ''once''));'
    'interrupt_soon = @() system(sprintf(''(sleep 0.5; kill -INT %d) &'', getpid()));'
  };
  calls = {
    '''-s 1 -c 100 -e 1e-6'''           % types 1, 3: many passes on one problem
    '''-s 1 -c 100 -e 1e-6'''           % the first one also warms up the allocator
    '''-s 3 -c 100 -e 1e-6'''
    '''-s 3 -c 100 -e 1e-6 -v 3'''      % cross-validation
    '''-s 4 -c 100 -e 1e-6'''           % Crammer-Singer, 300 classes
    '''-s 0'''                          % types 0, 2, 5, 6: 300 one-versus-rest problems
    '''-s 2'''
    '''-s 5'''
    '''-s 6'''
  };
  for k = 1:numel(calls)
    labels = 'two';
    if any(strcmp(calls{k}, {'''-s 4 -c 100 -e 1e-6''', '''-s 0''', '''-s 2''', '''-s 5''', '''-s 6'''}))
      labels = 'many';
    end
    if k == 2
      commands{end + 1} = 'before = rss();';
    end
    commands{end + 1} = sprintf('interrupt_soon(); m = train(%s, X, [''-q '' %s]); disp(''went on'')', labels, calls{k});
  end
  commands{end + 1} = 'fprintf(''all done, rss grew by %d kB\n'', rss() - before);';
  [ok, report] = run_child(c, '', 0, sprintf('%s\n', commands{:}));
  assert(ok, '%s', report);
  assert(numel(strfind(report, 'Error: interrupted')) == numel(calls), ...
         'not every train was interrupted: %s', report);
  assert(isempty(strfind(report, 'went on')), 'the interrupt was swallowed: %s', report);
  grown = sscanf(report(strfind(report, 'all done'):end), 'all done, rss grew by %d kB');
  assert(~isempty(grown), 'the prompt did not come back: %s', report);
  % One call holds about 3 MB of rows and more in work arrays; a leak of them
  % on each of the 8 measured calls would be tens of MB.
  assert(grown < 8192, 'resident memory grew by %d kB over %d interrupted calls', grown, numel(calls) - 1);
end

% A leak of 16 bytes a call (Octave's cached dimensions after mxGetN on the
% model struct) grew the process by 80 bytes a call in practice and hid below
% the noise of a thousand calls; 200000 calls of each kind make it 16 MB. The
% messages of the failing calls go to the child's standard output, not kept.
function no_leak_per_call(c)
  code = [
    'rss = @() str2double(regexp(fileread(''/proc/self/status''), ''VmRSS:\s*(\d+)'', ''tokens'', ''once''));' ...
    'X = sparse([1 0; 0 1; 1 1]); y = [1; -1; 1]; m = train(y, X, ''-q'');' ...
    'damaged = setfield(m, ''w'', 1);' ...
    'kinds = {''predict'', @() predict(y, X, m); ''predict, orderfields'', @() predict(y, X, orderfields(m)); ' ...
    '         ''predict, damaged model'', @() predict(y, X, damaged); ''train'', @() train(y, X, ''-q''); ' ...
    '         ''train, refused parameters'', @() train(y, X, ''-c 0''); ''train, too many outputs'', @() train(y, X)};' ...
    'for k = 1:rows(kinds),' ...
    '  call = kinds{k, 2}; out = cell(1, 1 + (k == rows(kinds)));' ...
    '  for i = 1:10000, [out{:}] = call(); end;' ...
    '  before = rss();' ...
    '  for i = 1:200000, [out{:}] = call(); end;' ...
    '  fprintf(2, ''%s: %.1f bytes a call\n'', kinds{k, 1}, (rss() - before) * 1024 / 200000);' ...
    'end'
  ];
  [ok, report] = run_child(c, code);
  assert(ok, '%s', report);
  per_call = regexp(report, '([^\n:]+): ([\d.]+) bytes a call', 'tokens');
  assert(numel(per_call) == 6, 'not every kind ran: %s', report);
  for k = 1:numel(per_call)
    assert(str2double(per_call{k}{2}) < 8, '%s grows the process by %s bytes a call', ...
           per_call{k}{1}, per_call{k}{2});
  end
end

function gib = physical_memory_gib()
  kib = sscanf(regexp(fileread('/proc/meminfo'), 'MemTotal:\s*(\d+)', 'match', 'once'), 'MemTotal: %d');
  gib = kib / 2^20;
end
