function expect_failures(table, nout)
% EXPECT_FAILURES  expect_failure on every row {name, call, nout, expected}
% of table; expect_failures(table, nout) takes rows {name, call, expected},
% each with nout results. An error names the row that failed.
  for k = 1:rows(table)
    if nargin < 2
      [name, call, outputs, expected] = table{k, :};
    else
      [name, call, expected] = table{k, :};
      outputs = nout;
    end
    try
      expect_failure(call, outputs, expected);
    catch err
      error('%s: %s', name, err.message);
    end
  end
end
