function cases = test_class_names(context)
% Class names as labels: train on a cellstr or char matrix, the ClassNames
% field, predict's names and accuracy, -v's out-of-fold names, the struct
% through save/load and the classifier text file, and every refusal.
%
% data/names.svm labels 1 = female, 2 = male, and 'female' sorts before
% 'male': the names' codes are the numeric labels themselves.
  names = {'female'; 'male'};
  c = context;
  c.names_train = names(c.y_train);
  c.names_test = names(c.y_test);
  cases = {
    'a names model has the weights of the numeric model on the codes', @() same_weights(c)
    'a char matrix trains as its rows, trailing blanks removed', @() char_matrix_labels()
    'predict gives names and compares names', @() predicted_names(c)
    '-v gives out-of-fold names and the numeric accuracy', @() out_of_fold_names(c)
    'names survive orderfields and save/load, text and binary', @() struct_round_trip(c)
    'classifier_write then classifier_read keeps the names', @() file_round_trip(c)
    'names that cannot be class names are refused with their instance', @() refusals(c)
  };
end

function same_weights(c)
  for options = {'-s 0', '-s 1 -w2 3', '-s 4', '-s 2 -n 3', '-s 2 -v 3', '-s 1 -C 0.25:1'}
    numeric = train(c.y_train, c.X_train, [options{1} ' -q']);
    named = train(c.names_train, c.X_train, [options{1} ' -q']);
    if isstruct(numeric)
      fields = fieldnames(named);
      assert(isequal(fields(1:6), fieldnames(numeric)) && strcmp(fields{7}, 'ClassNames'), ...
             '%s: fields %s', options{1}, strjoin(fields', ', '));
      assert(isequal(rmfield(named, 'ClassNames'), numeric), '%s: not the numeric model', options{1});
      assert(isequal(named.ClassNames, {'female'; 'male'}(named.Label)), ...
             '%s: ClassNames not in Label order', options{1});
    else
      assert(isequal(named, numeric), '%s: %s, not %s', options{1}, mat2str(named), mat2str(numeric));
    end
  end
  % Codes follow the sorted names, not the order of appearance; -wN names the
  % N-th: -w1 weighs 'ant' wherever it first appears.
  y = [2; 1; 2; 1; 1];
  X = sparse([1 0; 0 1; 1 1; 0 2; 0 1]);
  zoo = {'ant'; 'bee'}(y);
  named = train(zoo, X, '-s 1 -w1 4 -q');
  numeric = train(y, X, '-s 1 -w1 4 -q');
  assert(isequal(named.Label, [2; 1]) && isequal(named.ClassNames, {'bee'; 'ant'}), 'labels');
  assert(isequal(named.w, numeric.w), '-w1 did not weigh the first name');
end

function char_matrix_labels()
  X = sparse([1 0; 0 1; 1 1; 0 2]);
  rows = char('cat', 'mouse', 'cat', 'mouse');  % 'cat' padded to 'cat  '
  from_matrix = train(rows, X, '-q');
  assert(isequal(from_matrix, train(cellstr(rows), X, '-q')), 'not the model of cellstr(rows)');
  assert(isequal(from_matrix.ClassNames, {'cat'; 'mouse'}), 'names %s', strjoin(from_matrix.ClassNames', ','));
  assert(isequal(predict(rows, X, from_matrix), {'cat'; 'mouse'; 'cat'; 'mouse'}), 'predicted names');
end

function predicted_names(c)
  numeric = train(c.y_train, c.X_train, '-s 0 -q');
  named = train(c.names_train, c.X_train, '-s 0 -q');
  for options = {'', '-b 1'}
    [numbers, accuracy, scores] = predict(c.y_test, c.X_test, numeric, options{1});
    [labels, named_accuracy, named_scores] = predict(c.names_test, c.X_test, named, options{1});
    assert(iscellstr(labels) && isequal(size(labels), [numel(c.y_test), 1]), 'not a cellstr column');
    assert(isequal(labels, {'female'; 'male'}(numbers)), '"%s": other labels', options{1});
    assert(named_accuracy == accuracy && isequal(named_scores, scores), '"%s": accuracy or scores', options{1});
    [~, char_accuracy] = predict(char(c.names_test), c.X_test, named, options{1});
    assert(char_accuracy == accuracy, '"%s": char matrix accuracy %g', options{1}, char_accuracy);
  end
  % A test name the model lacks is never right; [] is unlabelled.
  relabelled = c.names_test;
  relabelled(strcmp(relabelled, 'male')) = {'Male'};
  [~, accuracy] = predict(relabelled, c.X_test, named);
  expected = 100 * mean(strcmp(relabelled, labels));
  assert(abs(accuracy - expected) < 1e-9, 'unknown names: accuracy %g, not %g', accuracy, expected);
  [unlabelled, accuracy] = predict([], c.X_test, named);
  assert(isequal(unlabelled, labels) && isnan(accuracy), 'unlabelled');
end

function out_of_fold_names(c)
  [accuracy, numbers, scores] = train(c.y_train, c.X_train, '-s 3 -v 4 -q');
  [named_accuracy, labels, named_scores] = train(c.names_train, c.X_train, '-s 3 -v 4 -q');
  assert(iscellstr(labels) && isequal(labels, {'female'; 'male'}(numbers)), 'out-of-fold names');
  assert(named_accuracy == accuracy && isequal(named_scores, scores), 'accuracy or scores');
  assert(abs(named_accuracy - 100 * mean(strcmp(labels, c.names_train))) < 1e-9, 'accuracy is not the share of names');
  % A set of one: its fold trained on nothing and predicts the label 0, no name.
  [~, alone] = train({'only'}, sparse(1), '-v 2 -q');
  assert(isequal(alone, {''}), 'the lone sample got a name');
end

function struct_round_trip(c)
  model = train(c.names_train, c.X_train, '-s 4 -q');
  labels = predict(c.names_test, c.X_test, model);
  assert(isequal(predict(c.names_test, c.X_test, orderfields(model)), labels), 'orderfields');
  later = model;
  later.Extra = 1;  % a field after ClassNames does not hide it
  assert(isequal(predict(c.names_test, c.X_test, later), labels), 'a field after ClassNames');
  file = [tempname() '.mat'];
  cleanup = onCleanup(@() delete_files({file}));
  for format = {'-text', '-binary'}
    save(format{1}, file, 'model');
    loaded = load(file);
    assert(isequal(loaded.model, model), '%s: the struct changed', format{1});
    assert(isequal(predict(c.names_test, c.X_test, loaded.model), labels), '%s: predict', format{1});
  end
end

function file_round_trip(c)
  % Names of any one-line text, blanks and other bytes included.
  odd = {' lead'; 'trail '; 'a,b c'; ''; 'é'; '#hash'}(c.y_train + 2 * mod((1:numel(c.y_train))', 3));
  for labels = {c.names_train, odd}
    model = train(labels{1}, c.X_train, '-s 1 -q');
    file = [tempname() '.model'];
    cleanup = onCleanup(@() delete_files({file}));
    classifier_write(file, model);
    read = classifier_read(file);
    assert(isfield(read, 'ClassNames') && isequal(read.ClassNames, model.ClassNames), ...
           'the names did not come back');
    assert(isequal(predict(labels{1}, c.X_train, read), predict(labels{1}, c.X_train, model)), 'predict');
  end
end

function refusals(c)
  X = sparse([1 0; 0 1; 1 1]);
  named = train({'a'; 'b'; 'a'}, X, '-q');
  numeric = train([1; 2; 1], X, '-q');
  mismatch = "Length of label vector does not match # of instances.\n";
  table = {
    'a number among names',  @() train({'a'; 2; 'b'}, X),                  1, "Error: the label of instance 2 is not a row of characters\n"
    'an empty double',       @() train({'a'; 'b'; []}, X),                 1, "Error: the label of instance 3 is not a row of characters\n"
    'a char matrix in a cell', @() train({'a'; ['b'; 'c']; 'a'}, X),       1, "Error: the label of instance 2 is not a row of characters\n"
    'a line break',          @() train({'a'; sprintf('b\nc'); 'a'}, X),    1, "Error: the label of instance 2 holds a line break; class names are one line of text each\n"
    'a NUL',                 @() train(['a'; char(0); 'b'], X),            1, "Error: the label of instance 2 holds a NUL character (char(0))\n"
    'two names for three',   @() train({'a'; 'b'}, X),                     1, mismatch
    'a row of letters',      @() train('aba', X),                          1, mismatch
    'predict: numbers for names', @() predict([1; 2; 1], X, named),        3, "Error: the model has class names (ClassNames): the labels (1st argument) must be a cellstr or a char matrix of names, or [] when unknown, not numbers\n"
    'predict: names for numbers', @() predict({'a'; 'b'; 'a'}, X, numeric), 3, "Error: the model has numeric labels: the labels (1st argument) must be numbers, or [] when unknown, not class names\n"
    'predict: a number among names', @() predict({'a'; 1; 'a'}, X, named), 3, "Error: the label of instance 2 is not a row of characters\n"
    'predict: damaged ClassNames', @() predict({'a'; 'b'; 'a'}, X, setfield(named, 'ClassNames', {'a'})), 3, "Error: can't read model: field ClassNames must be a nr_class x 1 cell of class names\n"
    'predict: a line break in ClassNames', @() predict({'a'; 'b'; 'a'}, X, setfield(named, 'ClassNames', {'a'; "b\r"})), 3, "Error: can't read model: field ClassNames must hold class names: rows of characters without a line break or a NUL character\n"
  };
  expect_failures(table);
  try
    classifier_write([tempname() '.model'], setfield(named, 'ClassNames', 'ab'));
    error('classifier_write took ClassNames that are no cell');
  catch err
    assert(~isempty(strfind(err.message, 'field ClassNames must be a nr_class x 1 cell')), err.message);
  end
end
