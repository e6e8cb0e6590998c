function [printed, outputs] = captured_call(call, nout)
% CAPTURED_CALL  Runs call() for nout outputs and returns what it printed in
% the command window (mexPrintf text; the solvers' progress goes to the
% process's stdout and is not captured) with the outputs in a cell array.
  outputs = cell(1, nout);
  printed = evalc('[outputs{1:nout}] = call();');
end
