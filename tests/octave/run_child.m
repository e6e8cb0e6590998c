function [ok, report] = run_child(context, code, limit_kib, commands)
% RUN_CHILD  Runs Octave code in a separate octave-cli process with the
% modules on its path, so that a crash or a hang ends only that process.
% ok is true when the child ran code to its end without an Octave error;
% report says how it ended (its stderr and exit status). The child's stdout,
% where the solvers print their progress, is discarded.
%   run_child(context, code, limit_kib) caps the child's address space at
%   limit_kib (0: no cap), so that a runaway allocation fails there instead
%   of calling this machine's out-of-memory killer.
%   run_child(context, '', limit_kib, commands) runs an interactive session
%   fed the lines of commands on its standard input, as a user at the prompt
%   (an interrupt returns to the prompt and the next line runs); report then
%   holds both streams, and ok means the session ended normally.
  if nargin < 3
    limit_kib = 0;
  end
  if nargin < 4
    commands = '';
  end
  limit = '';
  if limit_kib > 0
    limit = sprintf('ulimit -v %d; ', limit_kib);
  end
  % No octave-workspace file left in the working folder should the timeout end the child.
  setup = sprintf('crash_dumps_octave_core(false); addpath(''%s'');\n', context.mex_dir);
  input = [tempname() '.m'];
  cleanup = onCleanup(@() delete(input));
  file = fopen(input, 'w');
  if isempty(commands)
    fprintf(file, '%stry\n%s\nfprintf(2, ''child finished\\n'');\n', setup, code);
    fprintf(file, 'catch err\nfprintf(2, ''child raised: %%s\\n'', err.message);\nend\n');
    fclose(file);
    [status, report] = system(sprintf('%stimeout -k 10 300 %s --no-gui --quiet --no-history %s 2>&1 >/dev/null', ...
                                      limit, context.octave, input));
    ok = status == 0 && ~isempty(strfind(report, 'child finished'));
  else
    fprintf(file, '%s%s', setup, commands);
    fclose(file);
    [status, report] = system(sprintf('%stimeout -k 10 300 %s --interactive --no-gui --quiet --no-history < %s 2>&1', ...
                                      limit, context.octave, input));
    ok = status == 0;
  end
  if status ~= 0
    report = sprintf('child died, exit status %d (124: timed out, 128+n: signal n): %s', ...
                     status, strtrim(report));
  end
end
