function cases = test_help(context)
% The comment-only help files installed beside the modules: help prints them,
% while the name still runs the module.
  cases = {
    'every module in the mex folder has its help file, as in the sources', @() installed(context)
    'help prints the text while the name still calls the module', @() help_and_module(context)
    'the help of train and predict names every option of the usage text', @() options_listed()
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

function file = help_source(context, name)
  found = glob(fullfile(context.source_dir, 'matlab', '*', [name '.m']));
  assert(numel(found) == 1, 'no single help source matlab/*/%s.m', name);
  file = found{1};
end
