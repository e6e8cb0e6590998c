function cases = test_parallel(context)
% The parallel mode (-n threads) in Octave: every thread count gives the same
% model bit for bit and the same cross-validation accuracy, and the model is
% as good as the serial mode's.
  cases = {
    'parallel mode: -n 1, 4 and 64 give the same model, every type, two and three classes', @() same_model_for_every_thread_count(context)
    'parallel mode: -n 1, 4 and 64 give the same cross-validation accuracy, every type', @() same_accuracy_for_every_thread_count(context)
    'parallel mode: the weights meet the serial ones at a tight tolerance', @() agrees_with_serial_mode()
    'parallel mode: repeated calls on threads leave nothing behind and repeat', @() repeated_calls()
  };
end

function same_model_for_every_thread_count(c)
  [y3, X3] = three_class_problem();
  problems = {c.y_train(1:2000), c.X_train(1:2000, :); y3, X3};
  for p = 1:rows(problems)
    [y, X] = problems{p, :};
    for type = solver_types()
      one = train(y, X, sprintf('-q -s %d -n 1', type));
      assert(isstruct(one), 'problem %d, type %d: -n 1 trained no model', p, type);
      for threads = [4 64]
        many = train(y, X, sprintf('-q -s %d -n %d', type, threads));
        assert(isequal(one, many), 'problem %d, type %d: -n %d differs from -n 1', p, type, threads);
      end
    end
  end
end

function same_accuracy_for_every_thread_count(c)
  y = c.y_train(1:2000);
  X = c.X_train(1:2000, :);
  for type = solver_types()
    one = train(y, X, sprintf('-q -s %d -v 5 -n 1', type));
    assert(isscalar(one) && one > 50, 'type %d: -v 5 -n 1 gives %s', type, mat2str(one));
    for threads = [4 64]
      many = train(y, X, sprintf('-q -s %d -v 5 -n %d', type, threads));
      assert(isequal(one, many), 'type %d: -v 5 -n %d gives %g%%, -n 1 %g%%', type, threads, ...
             many, one);
    end
  end
end

% Another random path (dual types) or another rounding (primal types), the
% same strictly convex problem: at eps 1e-8 both modes reach its one optimum.
function agrees_with_serial_mode()
  [y, X] = three_class_problem();
  for type = [0 1 2 3 5 6]
    serial = train(y, X, sprintf('-q -s %d -e 1e-8', type));
    parallel = train(y, X, sprintf('-q -s %d -e 1e-8 -n 4', type));
    assert(isstruct(parallel), 'type %d: -n 4 trained no model', type);
    difference = max(abs(serial.w(:) - parallel.w(:)));
    assert(difference < 1e-5 * max(1, max(abs(serial.w(:)))), ...
           'type %d: weights differ by %g', type, difference);
  end
end

function repeated_calls()
  [y, X] = three_class_problem();
  first = train(y, X, '-q -s 1 -n 8');
  assert(isstruct(first), '-n 8 trained no model');
  for k = 1:20
    again = train(y, X, '-q -s 1 -n 8');
    assert(isequal(first, again), 'call %d differs from the first', k);
  end
end
