function [ok, report] = run_child(context, code)
% RUN_CHILD  Runs Octave code in a separate octave-cli process with the
% modules on its path, so that a crash or a hang ends only that process.
% ok is true when the child ran code to its end without an Octave error;
% report says how it ended (its stderr and exit status). The child's stdout,
% where the solvers print their progress, is discarded.
  script = [tempname() '.m'];
  cleanup = onCleanup(@() delete(script));
  file = fopen(script, 'w');
  fprintf(file, 'addpath(''%s'');\n', context.mex_dir);
  fprintf(file, 'try\n%s\nfprintf(2, ''child finished\\n'');\n', code);
  fprintf(file, 'catch err\nfprintf(2, ''child raised: %%s\\n'', err.message);\nend\n');
  fclose(file);
  [status, report] = system(sprintf('timeout -k 10 300 %s --no-gui --quiet --no-history %s 2>&1 >/dev/null', ...
                                    context.octave, script));
  ok = status == 0 && ~isempty(strfind(report, 'child finished'));
  if status ~= 0
    report = sprintf('child died, exit status %d (124: timed out, 128+n: signal n): %s', ...
                     status, strtrim(report));
  end
end
