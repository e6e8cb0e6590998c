function failed = run_all(mex_dir, source_dir, pattern)
% RUN_ALL  End-to-end tests of train.mex and predict.mex in Octave.
%   failed = run_all(mex_dir, source_dir) runs every case of every
%   tests/octave/test_*.m file against the modules in mex_dir, prints one
%   line per case and a closing "N passed, N failed" line, and returns the
%   number of failed cases (the caller turns it into the exit status).
%   run_all(mex_dir, source_dir, 'test_read*') runs only the matching files.
%
%   A test file is a function taking the shared context (see shared_context)
%   and returning an n-by-2 cell array of {case name, function handle}; a
%   case passes when its handle returns without raising an error.

  here = fileparts(mfilename('fullpath'));
  addpath(mex_dir, here);
  context = shared_context(mex_dir, source_dir);

  passed = 0;
  failed = 0;
  if nargin < 3
    pattern = 'test_*';
  end
  files = dir(fullfile(here, [pattern '.m']));
  for f = 1:numel(files)
    [~, suite] = fileparts(files(f).name);
    try
      cases = feval(suite, context);
    catch err
      printf('FAIL %s: could not list its cases: %s\n', suite, err.message);
      failed = failed + 1;
      continue;
    end
    for k = 1:rows(cases)
      name = sprintf('%s/%s', suite, cases{k, 1});
      try
        cases{k, 2}();
        passed = passed + 1;
        printf('ok   %s\n', name);
      catch err
        failed = failed + 1;
        printf('FAIL %s: %s\n', name, err.message);
      end
      fflush(stdout);
    end
  end
  printf('%d passed, %d failed\n', passed, failed);
  fflush(stdout);
end
