function cases = test_failures(context)
% Every failure prints its message in the command window and returns empty
% 0x0 doubles (one for train, three for predict) without raising an error.
  y = context.y_train(1:300);
  X = context.X_train(1:300, :);
  model = train(y, X);
  cases = {
    'train: each failure prints its message, returns []', @() train_failures(y, X)
    'predict: each failure prints its message, returns [] [] []', @() predict_failures(y, X, model)
    'predict: a damaged model struct is refused', @() damaged_models(y, X, model)
    'train: a cost or values that overflow print why, return []', @() overflow_failures(context)
  };
end

% -c 1e100 on the names data gave an all-zero model (about 45% accuracy) and
% -s 4 -c 1e300 -w1 1e300 one of NaN, both without a word under -q.
function overflow_failures(context)
  y = context.y_train;
  X = context.X_train;
  overflow = @(C) sprintf(['Error: the objective''s curvature is not a finite number at ' ...
                           'C = %s: the costs or the feature values are too large\n'], C);
  refused = "Error: C times the class weights of a label is not a positive finite number";
  table = {
    '-s 0 -c 1e100',         @() train(y, X, '-s 0 -c 1e100 -q'),          overflow('1e+100')
    '-s 6 -c 1e100 -n 3',    @() train(y, X, '-s 6 -c 1e100 -n 3 -q'),     overflow('1e+100')
    '-s 2 -c 1e100 -v 3',    @() train(y, X, '-s 2 -c 1e100 -v 3 -q'),     overflow('1e+100')
    '-s 5 -C 1e100:1e100',   @() train(y, X, '-s 5 -C 1e100:1e100 -q'),    overflow('1e+100')
    'values of 1e150',       @() train(y, X * 1e150, '-s 0 -q'),           overflow('1')
    '-s 4 -c 1e300 -w1 1e300', @() train(y, X, '-s 4 -c 1e300 -w1 1e300'), [refused "\n"]
  };
  expect_failures(table, 1);
end

function train_failures(y, X)
  usage = usage_text('train');
  double_message = "Error: label vector and instance matrix must be double\n";
  mismatch = "Length of label vector does not match # of instances.\n";
  table = {
    'no arguments',          @() train(),                        usage
    'five arguments',        @() train(y, X, '', 'col', 1),      usage
    'one argument',          @() train(y),                       usage
    'struct labels',         @() train(struct('y', y), X),       double_message
    'cell instances',        @() train(y, {X}),                  double_message
    'struct instances',      @() train(y, struct('X', X)),       double_message
    '-v 1',                  @() train(y, X, '-v 1'),            ["n-fold cross validation: n must >= 2\n" usage]
    '-v x',                  @() train(y, X, '-v x'),            ["Error: -v x: the value is not a number\n" usage]
    '-c 0',                  @() train(y, X, '-c 0'),            "Error: C <= 0\n"
    '-c -1',                 @() train(y, X, '-c -1'),           "Error: C <= 0\n"
    '-e 0',                  @() train(y, X, '-e 0'),            "Error: eps <= 0\n"
    '-s 12',                 @() train(y, X, '-s 12'),           "Error: unknown solver type\n"
    '-s 99 -e 0.1',          @() train(y, X, '-s 99 -e 0.1'),    "Error: unknown solver type\n"
    '-d 1 is not a training option', @() train(y, X, '-d 1'),    ["Error: unknown option -d\n" usage]
    '-b 1 with -v',          @() train(y, X, '-b 1 -v 3'),       "Error: -b 1 trains a model for probability estimates and does not combine with -v or -C\n"
    '-b 1 with -C',          @() train(y, X, '-C -b 1'),         "Error: -b 1 trains a model for probability estimates and does not combine with -v or -C\n"
    '-p with -s 2',          @() train(y, X, '-s 2 -p 0.5'),     "Error: -p sets the epsilon of support vector regression (-s 9, 10 and 11) and does not apply to -s 2\n"
    '-w1 with -s 9',         @() train(y, X, '-s 9 -w1 2'),      "Error: -w1 weights the cost of a class and does not apply to -s 9, a regression type\n"
    '-b 1 with -s 10',       @() train(y, X, '-s 10 -b 1'),      "Error: -b 1 trains a model for probability estimates and does not apply to -s 10, a regression type\n"
    'names with -s 11',      @() train(cellstr(num2str(y)), X, '-s 11'), "Error: class names label classes and do not apply to -s 11, a regression type, whose targets are real numbers\n"
    'NaN target with -s 9',  @() train([NaN; y(2:end)], X, '-s 9'), "Error: target nan of instance 1 is not a finite number\n"
    '-p -1 with -s 9',       @() train(y + 0.5, X, '-s 9 -p -1'), "Error: p < 0\n"
    'a fraction with -s 2',  @() train(y + 0.5, X, '-s 2'),      "Error: label 1.5 of instance 1 is not a whole number\n"
    'a lone -',              @() train(y, X, '- 1'),             ["Error: unknown option -\n" usage]
    'an option without value', @() train(y, X, '-c 4 -e'),       usage
    'a tab separates too',   @() train(y, X, "-c\t2\t-e"),       usage
    'a word left after the options', @() train(y, X, '-C 4 -s 0 -q'), ["Error: 4 is not an option (options begin with '-'); -C takes a range only as low:high\n" usage]
    'col in the options',    @() train(y, X, 'col'),             ["Error: col is not an option (options begin with '-')\n" usage]
    'a NUL in the options',  @() train(y, X, ['-q' char(0) ' -s 0']), ["Error: the option text (3rd argument) holds a NUL character (char(0)) at position 3\n" usage]
    'an unknown name',       @() train(y, X, 'Learner', 'logistic'), ["Error: train takes no name-value argument 'Learner': its names are 'Weights' and 'Folds'\n" usage]
    '4th argument column',   @() train(y, X, '-q', 'column'),    ["Error: the 4th argument must be 'col' or left out, not 'column'\n" usage]
    'swapped: train(X, y)',  @() train(spones(X), y, '-q'),      "Error: the label vector (1st argument) is sparse: train takes a full vector of labels first and the instance matrix second, train(y, X)\n"
    'labels one short',      @() train(y(2:end), X),             mismatch
    'labels as a row one short', @() train(y(2:end)', X),        mismatch
    'labels one short, -c 0', @() train(y(2:end), X, '-c 0'),    [mismatch "Error: C <= 0\n"]
    'labels one short, cross-validation', @() train(y(2:end), X, '-v 3'), mismatch
  };
  expect_failures(table, 1);
end

function predict_failures(y, X, model)
  usage = usage_text('predict');
  double_message = "Error: label vector and instance matrix must be double\n";
  table = {
    'two arguments',         @() predict(y, X),                          usage
    'six arguments',         @() predict(y, X, model, '', 'col', 1),     usage
    'struct labels',         @() predict(struct('y', y), X, model),      double_message
    'cell instances',        @() predict(y, {X}, model),                 double_message
    'type before model',     @() predict(struct('y', y), X, 5),          double_message
    'model is a number',     @() predict(y, X, 5),                       "model file should be a struct array\n"
    'model is a cell',       @() predict(y, X, {model}),                 "model file should be a struct array\n"
    '-b without value',      @() predict(y, X, model, '-b'),             usage
    '-x 1',                  @() predict(y, X, model, '-x 1'),           ["Error: unknown option -x\n" usage]
    'a word after the options', @() predict(y, X, model, '-b 0 col'),    ["Error: col is not an option (options begin with '-')\n" usage]
    '5th argument COL',      @() predict(y, X, model, '', 'COL'),        ["Error: the 5th argument must be 'col' or left out, not 'COL'\n" usage]
    'labels one short',      @() predict(y(2:end), X, model),            "Length of label vector does not match # of instances.\n"
    'labels as a row one short', @() predict(y(2:end)', X, model),       "Length of label vector does not match # of instances.\n"
    'labels with 2 columns', @() predict([y, y], X, model),              "label (1st argument) should be a vector (# of column is 1).\n"
    'col: labels per row, not column', @() predict(y, X, model, '', 'col'), "Length of label vector does not match # of instances.\n"
  };
  expect_failures(table, 3);
end

function damaged_models(y, X, model)
  fields = fieldnames(model);
  damage = {
    'five fields',            rmfield(model, 'w')
    % The six names in another order are read by name (test_reliability);
    % reordered with a name changed, they are read by position and refused.
    'fields reordered, one renamed', renamed_fields(orderfields(model, [6 1 2 3 4 5]), 'Label', 'labels')
    'w one element short',    setfield(model, 'w', model.w(1:end - 1))
    'w as text',              setfield(model, 'w', 'weights')
    'Label one short',        setfield(model, 'Label', model.Label(1))
    'nr_class -1',            setfield(model, 'nr_class', -1)
    'nr_class 3',             setfield(model, 'nr_class', 3)
    'nr_feature -1',          setfield(model, 'nr_feature', -1)
    'nr_feature doubled',     setfield(model, 'nr_feature', 2 * model.nr_feature)
    'Parameters 12',          setfield(model, 'Parameters', 12)
    'Parameters empty',       setfield(model, 'Parameters', [])
    'bias as text',           setfield(model, 'bias', '1')
    'an empty struct',        struct()
    'a 0x0 struct array',     repmat(model, 0, 0)
    % Not the shapes and whole numbers train makes: they were read as the
    % first element, a truncation or in another order.
    'w transposed',           setfield(model, 'w', model.w')
    'w three-class transposed', transposed_three_class_model()
    'Label + 0.5',            setfield(model, 'Label', model.Label + 0.5)
    'Label as a row',         setfield(model, 'Label', model.Label')
    'Parameters 2.5',         setfield(model, 'Parameters', 2.5)
    'bias [1 1]',             setfield(model, 'bias', [1 1])
  };
  file = [tempname() '.model'];
  for k = 1:rows(damage)
    [printed, outputs] = captured_call(@() predict(y, X, damage{k, 2}), 3);
    assert(strncmp(printed, "Error: can't read model: ", 25) && printed(end) == "\n", ...
           '%s: printed "%s"', damage{k, 1}, undo_string_escapes(printed));
    assert(all(cellfun(@(o) isa(o, 'double') && isequal(size(o), [0 0]), outputs)), ...
           '%s: outputs not empty', damage{k, 1});
    % classifier_write reads the struct as predict does.
    message = raised_message(@() classifier_write(file, damage{k, 2}));
    assert(strncmp(message, 'classifier_write: ', 18), '%s: classifier_write raised "%s"', ...
           damage{k, 1}, message);
    assert(~exist(file, 'file'), '%s: classifier_write wrote the file', damage{k, 1});
  end
  % The reader goes by position: renamed fields in the right order still work.
  renamed = cell2struct(struct2cell(model), strcat('f', fields), 1);
  assert(isequal(predict(y, X, renamed), predict(y, X, model)), 'renamed fields changed the labels');
end

function model = transposed_three_class_model()
  [y, X] = three_class_problem();
  model = train(y, X, '-q');
  model.w = model.w';
end

function s = renamed_fields(s, from, to)
  names = fieldnames(s);
  names{strcmp(names, from)} = to;
  s = cell2struct(struct2cell(s), names, 1);
end
