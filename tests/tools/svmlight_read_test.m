function status = svmlight_read_test(mex_dir, source_dir)
% SVMLIGHT_READ_TEST  svmlight_read.mex against matlab/read_svmlight.m, the
% reader it can stand in for: same labels, matrix and comments on the shipped
% data set, the nr_feature width, and the errors. Returns 0 when all pass.
  addpath(mex_dir);
  addpath(fullfile(source_dir, 'matlab'));
  names = fullfile(source_dir, 'data', 'names.svm');
  folder = tempname();
  mkdir(folder);

  passed = 0;
  failed = 0;
  function check(what, ok)
    if ok
      passed = passed + 1;
    else
      failed = failed + 1;
      printf('FAILED: %s\n', what);
    end
  end

  tic; [y, X, c] = svmlight_read(names); fast = toc;
  tic; [y_m, X_m, c_m] = read_svmlight(names); slow = toc;
  printf('names.svm: svmlight_read %.3f s, read_svmlight.m %.3f s\n', fast, slow);
  check('labels agree', isequal(y, y_m) && iscolumn(y));
  check('instances agree, sparse', issparse(X) && isequal(size(X), size(X_m)) && isequal(X, X_m));
  check('comments agree', isequal(c, c_m));

  [~, wide] = svmlight_read(names, 5000);
  check('nr_feature widens the matrix', isequal(size(wide), [size(X, 1), 5000]) ...
        && isequal(wide(:, 1:size(X, 2)), X));

  small = fullfile(folder, 'small.svm');
  write_text(small, sprintf('2 1:0.5 3:0 # a\n-1 2:4\n'));
  [y, X, c] = svmlight_read(small);
  check('stored zeros dropped', isequal(full(X), [0.5 0 0; 0 4 0]) && nnz(X) == 2);
  check('small labels and comments', isequal(y, [2; -1]) && isequal(c, {'a'; ''}));
  write_text(small, '');
  [y, X] = svmlight_read(small);
  check('empty file', isempty(y) && isequal(size(X), [0 0]));

  bad = fullfile(folder, 'bad.svm');
  write_text(bad, sprintf('1 1:1\n1 5:1 3:2\n'));
  check('malformed line', raises(@() svmlight_read(bad), ...
        ['svmlight_read: ' bad ':2: index 3 not ascending']));
  check('index above nr_feature', raises(@() svmlight_read(names, 10), ...
        ['svmlight_read: ' names ' has feature index 4231, above nr_feature 10']));
  check('missing file', raises(@() svmlight_read(fullfile(folder, 'none.svm')), ...
        ['svmlight_read: ' fullfile(folder, 'none.svm') ': cannot open: No such file or directory']));
  check('file name not text', raises(@() svmlight_read(3), ...
        'svmlight_read: usage: [labels, instances, comments] = svmlight_read(filename, nr_feature)'));
  check('bad nr_feature', raises(@() svmlight_read(names, -1), ...
        'svmlight_read: nr_feature must be a whole number from 0 to 2147483647'));

  confirm_recursive_rmdir(false, 'local');  % no prompt for the scratch folder
  rmdir(folder, 's');
  printf('%d passed, %d failed\n', passed, failed);
  status = double(failed > 0);
end

function write_text(path, text)
  file = fopen(path, 'w');
  fputs(file, text);
  fclose(file);
end

function ok = raises(call, message)
  ok = false;
  try
    call();
  catch err
    ok = strcmp(err.message, message);
    if ~ok
      printf('  got: %s\n', err.message);
    end
  end
end
