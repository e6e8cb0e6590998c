function cases = test_help(context)
% The comment-only help files installed beside the modules: help prints them,
% while the name still runs the module.
  cases = {
    'every module in the mex folder has its help file, as in the sources', @() installed(context)
    'help prints the text while the name still calls the module', @() help_and_module(context)
    'the help of train and predict names every option of the usage text', @() options_listed()
    'every EXAMPLE runs and prints only what its comments say', @() examples_run(context)
  };
end

function installed(context)
  modules = dir(fullfile(context.mex_dir, '*.mex'));
  assert(numel(modules) >= 3, 'only %d modules in %s', numel(modules), context.mex_dir);
  for k = 1:numel(modules)
    [~, name] = fileparts(modules(k).name);
    copy = fullfile(context.mex_dir, [name '.m']);
    assert(exist(copy, 'file') == 2, '%s.mex has no help file %s', name, copy);
    source = help_source(context, name);
    % A stale copy would show yesterday's options.
    assert(strcmp(fileread(copy), fileread(source)), '%s differs from %s', copy, source);
  end
end

function help_and_module(context)
  modules = dir(fullfile(context.mex_dir, '*.mex'));
  for k = 1:numel(modules)
    [~, name] = fileparts(modules(k).name);
    [~, ~, kind] = fileparts(which(name));
    assert(strcmp(kind, '.mex'), '%s resolves to a %s file, not the module', name, kind);
    printed = evalc(['help ' name]);
    first = regexp(fileread(help_source(context, name)), '^%\s*([^\n]*)', 'tokens', 'once'){1};
    assert(! isempty(strfind(printed, first)), 'help %s does not print "%s"', name, first);
    assert(! isempty(strfind(printed, 'EXAMPLE')), 'help %s has no example', name);
  end
  % The modules behind the help still run.
  model = train([1; 2; 1], sparse([1 0; 0 1; 1 0.5]));
  assert(isstruct(model) && model.nr_class == 2, 'train did not return a model');
  labels = predict([1; 2], sparse([1 0; 0 1]), model);
  assert(isequal(size(labels), [2 1]), 'predict did not return the labels');
  file = [tempname() '.svm'];
  cleanup = onCleanup(@() unlink(file));
  fid = fopen(file, 'w');
  fputs(fid, "1 1:2\n");
  fclose(fid);
  [y, X] = svmlight_read(file);
  assert(isequal(y, 1) && isequal(full(X), 2), 'svmlight_read did not read the file');
end

function options_listed()
  for module = {'train', 'predict'}
    name = module{1};
    options = regexp(usage_text(name), '(?m)^(-[A-Za-z]+)', 'tokens');
    assert(! isempty(options), 'no options found in the usage text of %s', name);
    printed = evalc(['help ' name]);
    for k = 1:numel(options)
      option = options{k}{1};
      assert(! isempty(regexp(printed, ['(?m)^\s*' option '\>'], 'once')), ...
             'help %s does not describe %s', name, option);
    end
  end
end

% Each module's EXAMPLE block, run line by line in a folder of its own that
% holds data/names.svm as the repository root does. A line prints nothing,
% except one whose comment is "% true", which prints ans = 1: train and
% predict report a failure by printing it, not by raising an error, so an
% example that fails there prints what it should not.
function examples_run(context)
  data = make_absolute_filename(fullfile(context.source_dir, 'data', 'names.svm'));
  here = pwd();
  faults = {};
  modules = dir(fullfile(context.mex_dir, '*.mex'));
  for k = 1:numel(modules)
    [~, name] = fileparts(modules(k).name);
    lines = example_lines(fileread(help_source(context, name)));
    assert(! isempty(lines), 'help %s has no example code', name);
    folder = tempname();
    mkdir(fullfile(folder, 'data'));
    cleanup = onCleanup(@() leave_folder(here, folder));
    copyfile(data, fullfile(folder, 'data'));
    cd(folder);
    try
      run_example(name, lines);
    catch err
      faults{end + 1} = err.message;
    end
    clear cleanup;
  end
  assert(isempty(faults), '%s', strjoin(faults, '; '));
end

function lines = example_lines(text)
  block = regexp(text, '(?m)^% EXAMPLE\n((?:%   [^\n]*\n)+)', 'tokens', 'once');
  lines = {};
  if ! isempty(block)
    lines = regexprep(strsplit(strtrim(block{1}), "\n"), '^%   ', '');
  end
end

% The example's variables live here; the names of this function's own end in
% "__" so that no example line overwrites them.
function run_example(name__, lines__)
  for k__ = 1:numel(lines__)
    line__ = lines__{k__};
    try
      printed__ = strtrim(evalc(line__));
    catch err__
      error('help %s, example line "%s": %s', name__, line__, err__.message);
    end
    expected__ = '';
    if ! isempty(regexp(line__, '%\s*true\s*$', 'once'))
      expected__ = 'ans = 1';
    end
    assert(strcmp(printed__, expected__), 'help %s, example line "%s" printed "%s"', ...
           name__, line__, printed__);
  end
end

function leave_folder(here, folder)
  cd(here);
  confirm_recursive_rmdir(false, 'local');
  rmdir(folder, 's');
end

function file = help_source(context, name)
  found = glob(fullfile(context.source_dir, 'matlab', '*', [name '.m']));
  assert(numel(found) == 1, 'no single help source matlab/*/%s.m', name);
  file = found{1};
end
