function context = shared_context(mex_dir, source_dir)
% SHARED_CONTEXT  What every test file is handed: where things are, and the
% shipped names dataset split into a training block (first 80%, the rows are
% shuffled) and a held-out block.

  context.mex_dir = mex_dir;
  context.source_dir = source_dir;
  context.octave = fullfile(OCTAVE_HOME, 'bin', 'octave-cli');
  [y, X] = svmlight_read(fullfile(source_dir, 'data', 'names.svm'));
  cut = round(0.8 * numel(y));
  context.y_train = y(1:cut);
  context.X_train = X(1:cut, :);
  context.y_test = y(cut + 1:end);
  context.X_test = X(cut + 1:end, :);
  % The score of always answering the more common class of the test block.
  context.chance = 100 * max(mean(context.y_test == 1), mean(context.y_test == 2));
end
