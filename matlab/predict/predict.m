% PREDICT  Apply a linear classifier or regression model made by train to test instances.
%
%   labels = predict(y, X, model)
%   [labels, accuracy] = predict(y, X, model)
%   [labels, accuracy, scores] = predict(y, X, model)
%   [...] = predict(y, X, model, options)
%   [...] = predict(y, X, model, options, 'col')
%     Predicts a label for every instance of X with the classifier struct
%     model (from train or classifier_read) and measures the accuracy
%     against the given labels y.
%
%   [values, measures, scores] = predict(y, X, model)
%     A regression model (train -s 9, 10 or 11): the predicted value w'x of
%     every instance, and measures = [mean squared error; squared
%     correlation coefficient] against the real targets y (see REGRESSION).
%
%   [labels, accuracy, scores] = predict([], X, model, ...)
%     Unlabelled data: labels and scores as usual, accuracy NaN.
%
% INPUTS
%   y        the true labels, one per instance (an l x 1 column or a 1 x l
%            row), or [] when they are not known. For a model with class
%            names (a ClassNames field, see help train) the labels are names,
%            as train takes them: a cellstr or a char matrix, one name a row;
%            numbers are then refused, and names for a model without
%            ClassNames, each with a message saying which the model takes.
%   X        the test instances: l x n, one per row (n x l, one per column,
%            with 'col'). Sparse or full; a full matrix is read as sparse(X)
%            would be. y and X may be double, logical or, when full, any real
%            numeric class (single, int32, ...); they are converted to double.
%            Refused, with a message: complex values, NaN or infinite values,
%            a label count that differs from the instance count, arrays of
%            three or more dimensions, structs, and cells or char arrays
%            that are no class names (with the instance).
%            X may have fewer or more features than the model: features
%            above model.nr_feature are ignored, and the bias feature takes
%            index nr_feature + 1.
%   model    the struct of train or classifier_read (fields Parameters,
%            nr_class, nr_feature, bias, Label, w, and ClassNames for a
%            model of class names; see help train). With exactly these names
%            the fields are read by name, in any order (a struct passed
%            through orderfields); otherwise by position. ClassNames is
%            found by its name wherever it is. A damaged struct is refused
%            with a message.
%   options  one text of options separated by white space; '' or omitted
%            gives every default.
%   'col'    the 5th argument, exactly 'col': X holds one instance per
%            column; '' is the row layout, as leaving it out is, and any
%            other text is refused. A 4th argument 'col' is an option text,
%            where it is refused as no option.
%
% OPTIONS (default in brackets)
%   -b 0|1      1: class probabilities instead of decision values, for a
%               logistic-regression model (train -s 0 or -s 7) and for a model
%               trained with -b 1 (one with the field Sigmoid: each row of
%               w's score through its sigmoid); for any other model predict
%               says so and returns decision values [0]. The
%               value must be a number; it is truncated toward zero and any
%               non-zero result asks for probabilities (-b 0.5 is -b 0).
%
%   -b is predict's only option. predict prints no progress and runs in one
%   thread, so train's -q and -n (and kelp-predict's -d and -n) are refused
%   ("unknown option -q"). Each option needs its value: '-b' alone prints
%   the usage text. Every word of the text must be an option or its value:
%   '-b 1 col' is refused, naming col.
%
% OUTPUTS
%   labels      l x 1: the predicted labels; for a model with class names
%               an l x 1 cellstr of names
%   accuracy    the percentage of the labels equal to y (NaN when y is []);
%               names are compared as texts, and a name of y that the model
%               lacks (no class has it) counts as wrong
%   scores      without -b 1: l x k decision values, one column per row of
%               model.w in the order of model.Label. A two-class model
%               (other than type 4) has one column: positive means
%               Label(1), otherwise Label(2).
%               With -b 1: l x nr_class probabilities, column j for class
%               model.Label(j); each row sums to 1: two classes p and 1 - p
%               (p of the first score column), more classes each column's
%               probability divided by the row's sum. The labels are those
%               of the decision values, with or without -b 1.
%
%   On a failure predict prints why (for an argument or option fault also
%   the usage text) and returns [] in every output; it raises no error.
%   With fewer than three arguments or more than five it prints the usage
%   text. Asking for more than three outputs is refused at once. Ctrl-C
%   ends a long prediction as it ends a training (see help train).
%
% REGRESSION
%   For a model of types 9, 10 and 11 (nr_class 0, one row of w), y holds
%   real targets (any finite reals, as train takes them), labels are the
%   predicted values, l x 1, and scores the same values as decision values
%   (one column). In place of the accuracy comes a 2 x 1 vector: the mean
%   squared error mean((values - y).^2) and the squared correlation
%   coefficient of values and y; both are printed as the accuracy is.
%   -b 1 gives no probabilities for such a model (predict says so).
%
% EXAMPLE
%   [y, X] = svmlight_read('data/names.svm');
%   model = train(y(1:6400), X(1:6400, :), '-s 0 -c 4 -q');
%   [labels, accuracy, p] = predict(y(6401:end), X(6401:end, :), model, '-b 1');
%   % p(i, j): probability that name i has the label model.Label(j)
%   [labels, accuracy] = predict([], X(6401:end, :), model);  % accuracy NaN
%   svm = train(y(1:6400), X(1:6400, :), '-s 2 -b 1 -q');  % calibrated SVM
%   [~, ~, p] = predict(y(6401:end), X(6401:end, :), svm, '-b 1');
%   classes = {'female'; 'male'};
%   sexes = classes(y);                               % class names
%   model = train(sexes(1:6400), X(1:6400, :), '-q');
%   [names, accuracy] = predict(sexes(6401:end), X(6401:end, :), model);
%
% See also train, svmlight_read, classifier_read, classifier_write.
