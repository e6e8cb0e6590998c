function expect_failure(call, nout, expected)
% EXPECT_FAILURE  call() must print exactly the text expected, raise no
% error, and give nout empty 0x0 double results.
  [printed, outputs] = captured_call(call, nout);
  if ~strcmp(printed, expected)
    error('printed\n  "%s"\nexpected\n  "%s"', undo_string_escapes(printed), ...
          undo_string_escapes(expected));
  end
  for k = 1:nout
    if ~(isa(outputs{k}, 'double') && isequal(size(outputs{k}), [0 0]))
      error('output %d is a %s of size %s, not a 0x0 double', k, class(outputs{k}), ...
            mat2str(size(outputs{k})));
    end
  end
end
