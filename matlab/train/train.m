% TRAIN  Train a linear classifier or regression model, cross-validate one, or search its cost C.
%
%   model = train(y, X)
%   model = train(y, X, options)
%   model = train(y, X, options, 'col')
%     Trains a linear classifier on the labels y and the instances X and
%     returns it as a struct for predict and classifier_write; with -s 9,
%     10 or 11 a linear regression model on real targets y (see REGRESSION
%     below).
%
%   accuracy = train(y, X, '-v n ...')
%     n-fold cross-validation: the percentage of the samples that the
%     classifiers trained on the other folds predict correctly. No model.
%   [accuracy, labels, scores] = train(y, X, '-v n ...')
%     Also the out-of-fold predictions: labels (l x 1) holds each sample's
%     label as predicted by the fold model that did not train on it, scores
%     (l x k) its decision values, with k and the column order that predict
%     gives for a model trained on all of y (see MODEL below).
%     accuracy equals 100 * mean(labels == y). A fold whose training part
%     lacks a class cannot score it: with one score column (two classes) the
%     column is +Inf when the fold saw only Label(1), -Inf when it saw only
%     Label(2); with a column per class the missing class's column is -Inf.
%     A fold that trained on no sample (a set of one) gives NaN.
%
%   best = train(y, X, '-C ...')
%   [best, table] = train(y, X, '-C ...')
%     Searches the cost C by cross-validation (the folds of -v n, 5 without
%     -v) over a grid of costs that doubles from step to step: best is
%     [best_C, best_accuracy], table has one row [C, accuracy] per cost tried.
%     The folds are drawn once, so every cost is compared on the same split;
%     ties go to the smaller C. The low end, when not given, is the largest
%     power of 2 at or below 1 / (l * max |x_i|^2) (x_i with its bias
%     entry: a cost where the classifier is still nearly constant); the
%     high end, when not given, is 1024 (or low, if larger), and the search
%     then stops early once the accuracy has not improved for 5 costs after
%     it first moved. A grid of more than 100 costs is refused. Each fold's
%     solve is warm-started from its solutions at the costs before (every
%     type); -c is not used. One line per cost is printed unless -q:
%     "C = 0.5: cross-validation accuracy = 87.5%". These lines, the
%     messages and the warnings are printed in the command window (evalc
%     captures them); the solvers' progress goes to the process's standard
%     output.
%     Types 7 and 8 (L1) search a regularisation path instead: the low end,
%     when not given, is C0 = 1 / max_j |dL/dw_j at w = 0|, the first cost
%     at which a weight leaves 0 (with the -wi factors and 'Weights'; for
%     several classes the smallest over the one-versus-rest problems); the
%     high end, when not given, is the larger of 1024 and 1024 * C0. Each
%     cost starts from the weights of the cost before, with 'Folds' too.
%     table gains a third column, the non-zero weights (all columns) of the
%     model trained on all of X at that cost, and the line reads
%     "C = 0.5: cross-validation accuracy = 87.5%, non-zero weights = 12".
%     Data on which no cost moves w from 0 are refused with a message.
%
% INPUTS
%   y        the labels: one whole number per instance (a label such as 2.5
%            is refused, not truncated); an l x 1 column or a 1 x l row.
%            With -s 9, 10 or 11 the targets instead: one finite real per
%            instance, taken as it is (see REGRESSION below).
%            Or class names (see CLASS NAMES below): a cellstr of l names
%            (a column or a row), or a char matrix of l rows, one name a
%            row with its trailing blanks removed, as cellstr(y) reads it.
%   X        the instances: l x n, one instance per row (n x l, one per
%            column, with 'col'). Sparse or full; a full matrix is read as
%            sparse(X) would be (its zeros dropped).
%            y and X may be double, logical or, when full, any real numeric
%            class (single, int32, ...); they are converted to double. y
%            must be full: a sparse y is refused, as train(X, y) with the
%            two swapped would otherwise train on X's first column.
%            Refused, with a message: complex values, NaN or infinite values,
%            a label count that differs from the instance count, a label
%            that is not a whole number (2.5, with its place), arrays of
%            three or more dimensions, structs, and cells or char arrays
%            that are no class names (with the instance).
%   options  one text of options separated by white space (spaces, tabs,
%            line feeds), e.g. '-s 0 -c 4'; '' or omitted gives every
%            default. A NUL character (char(0)) in it is refused.
%   'col'    the 4th argument, exactly 'col': X holds one instance per column
%            (n x l); '' is the row layout, as leaving it out is, and any
%            other text is refused. X is read as it is in either layout; the
%            row layout costs one extra pass over it.
%
% NAME-VALUE ARGUMENTS, after options and 'col' (names in any case; the
% options may be left out: train(y, X, 'Weights', w)):
%   'Weights', w  one weight >= 0 per instance (a full double row or column):
%            instance i's cost is C times its class's -wi factor times w(i),
%            for every type, in the serial and the parallel mode. A weight k
%            gives the optimum of k copies of the instance; 0 leaves it out.
%            -v, -C and the out-of-fold outputs train each fold with its
%            instances' weights; the accuracy they report stays the plain
%            share of instances predicted right, unweighted.
%   'Folds', f    your own folds, one positive whole number per instance
%            (any numbers; the folds are their distinct values): -v, -C and
%            the out-of-fold outputs use exactly these folds instead of the
%            random split, each fold trained on the other folds' instances in
%            their order in X, so that [~, ~, scores] = train(y, X, opts,
%            'Folds', f) equals, bit for bit, training on X(f ~= k, :) and
%            predicting X(f == k, :) for each k, every type (each fold
%            draws the random numbers a call of its own would); -C then
%            trains each cost cold, so its table is that of such a loop
%            (types 7 and 8: warm, within the tolerance of such a loop).
%            With -b 1 they are the calibration's folds (see -b); without
%            -v, -C or -b 1 they mean cross-validation over them, with the
%            outputs of -v; -v n may be given, but must equal their number.
%   Refused, with a message: an unknown name, a name without its value, a
%   value that is not a full real double vector, a count other than the
%   instances', a negative, NaN or infinite weight, a fold that is not a
%   positive whole number, a single fold (the instance is named).
%
% OPTIONS (default in brackets)
%   -s type     the solver [2]:
%                 0  L2-regularised logistic regression (primal; its
%                    probabilities in predict are its own)
%                 1  L2-loss SVM, dual coordinate descent
%                 2  L2-loss SVM, primal trust-region Newton
%                 3  L1-loss (hinge) SVM, dual coordinate descent
%                 4  multi-class SVM of Crammer and Singer
%                 5  L2-regularised least squares
%                 6  L2-regularised exponential loss
%                 7  L1-regularised logistic regression: sparse models,
%                    min ||w||_1 + C sum_i C_i log(1 + exp(-y_i w'x_i));
%                    its probabilities in predict are its own
%                 8  L1-regularised L2-loss SVM: sparse models,
%                    min ||w||_1 + C sum_i C_i max(0, 1 - y_i w'x_i)^2
%                 9  L2-loss support vector regression, primal
%                    trust-region Newton (see REGRESSION below)
%                10  L2-loss support vector regression, dual coordinate
%                    descent: the same objective as type 9
%                11  L1-loss support vector regression, dual coordinate
%                    descent
%               Types 0, 2, 5, 6 minimise the primal with a trust-region
%               Newton method; types 7 and 8 by coordinate descent over
%               the features (7: Newton steps whose direction comes from
%               it), and most weights end exactly 0, fewer the smaller C;
%               more than two classes are trained one against the rest,
%               except by type 4.
%   -c cost     the parameter C [1]
%   -p epsilon  the epsilon in the loss function of support vector
%               regression, its insensitive zone p, a finite number >= 0
%               [0.1]: residuals |y_i - w'x_i| within p cost nothing. With
%               -s 9, -p 0 is ridge regression. Types 9, 10 and 11 only:
%               refused with the classification types
%   -e epsilon  stopping tolerance [0.01 for every type]: types 0, 2, 5, 6
%               stop when |f'(w)|_2 <= eps*min(pos,neg)/l*|f'(w0)|_2; types
%               1, 3, 4 when the largest dual violation is <= eps; types 7,
%               8 when |g(w)|_1 <= eps*|g(0)|_1 (type 8: eps/4, so that
%               -e 1e-4 ends within 1e-5 of the optimum as for type 7), g
%               the minimum-norm subgradient (0 exactly at the optimum);
%               type 9 when |f'(w)|_2 <= eps*min(|f'(w0)|_2, |fc'(w0)|_2),
%               fc the primal with the targets less their (weighted) mean,
%               so that a shift of the targets asks the same accuracy (not
%               below eps/1000*|f'(w0)|_2); types 10, 11 when
%               |g(beta)|_1 <= eps/10*|g(0)|_1, g the minimum-norm
%               subgradient of the dual
%   -B bias     adds a bias feature of this value to every instance; below 0
%               adds none [1]. Its weight is penalised as the others are
%               (in ||w||^2, and in ||w||_1 for types 7 and 8)
%   -wi weight  multiplies C for the class labelled i, e.g. -w1 2 -w-1 0.5;
%               may be repeated [1 for every class]. With class names, i
%               is the place of the name in sorted order: -w1 is the first.
%               Classification types only: refused with types 9, 10, 11
%   -v n        n-fold cross-validation, n >= 2 [none: train a model];
%               types 9, 10, 11: the mean squared error (see REGRESSION)
%   -C          search C (see above), over the default range [no search]
%   -C low:high search C from low to high; either end may be left out
%               (-C :64, -C 0.01:) to keep its default. The range is read
%               only when it holds a ':' (see below)
%   -b 0|1      1: calibrate the model for probabilities in predict [0].
%               Types 1 to 6 and 8 then fit Platt's sigmoid to each row of w:
%               the decision values of a 5-fold cross-validation on y (a
%               random split from the same seed, after the training) with
%               Label(r) as the positive class (the one row of a two-class
%               model: Label(1)), fitted by Newton's method. The model is
%               the one trained without -b, plus the field Sigmoid; the
%               folds print their progress unless -q. Types 0 and 7 are
%               left as they are: their probabilities are their own. Not
%               with -v or -C, which return no model (refused with a
%               message). Any non-zero value counts as 1. Classification
%               types only: refused with types 9, 10, 11
%   -n threads  parallel mode with this many threads, a whole number from
%               1 to 1024 (2.5 is refused) [serial mode]. Every thread count
%               gives the same result bit for bit; the parallel mode may
%               differ slightly from the serial one (sums taken in fixed
%               blocks, one random stream per class and per fold). Only
%               as many folds and classes run at once as fit in the
%               machine's memory, which a warning line then says
%   -q          quiet: no solver progress, no -C lines, no count of non-zero
%               weights after a training of type 7 or 8 ("Non-zero weights:
%               12 of 300"); messages and warnings still show [progress
%               printed]
%   -o file     kelp-train's file of out-of-fold results: refused here
%               ("unknown option -o"); train returns them as outputs instead
%
%   Option values must be numbers: -c 2x, -s abc or -v abc is refused with
%   the option, its value and the usage text, and so is an unknown option,
%   by name. Whole-number options (-s, -v, the i of -wi) truncate toward
%   zero (-v 2.9 is -v 2); a later option overrides an earlier one, except
%   -wi, which adds a weight each time. Every word of the text must be an
%   option or its value: a word that is neither is refused by name, so
%   '-C 4 -s 1' is refused, since 4 is not a range (-C 4:8 and -C 4: are).
%
% OUTPUTS
%   model       a 1 x 1 struct with the fields, in this order:
%                 Parameters  the solver type
%                 nr_class    the number of classes
%                 nr_feature  the number of features (the bias not counted)
%                 bias        the bias value (below 0: none)
%                 Label       nr_class x 1: the class labels in the order
%                             in which they first appear in y
%                 w           weight_columns x n: row r scores class Label(r),
%                             column j is feature j, the last column the bias
%                             weight when bias >= 0; weight_columns is 1 for
%                             two classes (except type 4: 2), so the one row
%                             scores Label(1) against Label(2)
%                 ClassNames  with class names only: nr_class x 1 cellstr,
%                             the name of class Label(r) in row r
%                 Sigmoid     only with -b 1 (types 1 to 6, 8): 2 x
%                             weight_columns, column r the A and B of row
%                             r's probability 1 / (1 + exp(A * score + B));
%                             a model without it (rmfield) predicts as an
%                             uncalibrated one
%   accuracy    with -v: the cross-validation accuracy, in percent
%   labels, scores   with -v: the out-of-fold predictions (see above)
%   best, table      with -C: see above
%
%   On a failure train prints why (for an argument or option fault also the
%   usage text; for an option without its value, '-c' at the end, the usage
%   text alone) and returns [] in every output; it raises no error. With
%   fewer than two arguments or more than four it prints the usage text.
%   Asking for more outputs than the form gives, or for data or weights
%   that would not fit in the machine's memory, is refused at once. A cost
%   or feature values so large that the solver's numbers overflow (-c 1e100
%   on data/names.svm) end the call with a message naming the cost, in -v
%   and -C as well; so does a class cost, C times the -wi factors of a
%   label, that is not a positive finite number.
%   Ctrl-C stops a training within moments: train prints
%   "Error: interrupted", returns [] and Octave handles the interrupt.
%
% CLASS NAMES
%   Labels that are names: any text without a line break (or a NUL
%   character), '' included; a cell element that is not a row of characters
%   ([], a number) is refused, as by iscellstr. Each distinct name gets a
%   code, its place in the names sorted by character code (sort(unique(y))):
%   the solvers train on the codes, so a names model has the weights, Label
%   and accuracies of the numeric model trained on them, and -wi weighs the
%   i-th name of that order. model.Label holds the codes, model.ClassNames
%   the names in the same order; predict then takes and returns names. With
%   -v the out-of-fold labels are a cellstr of names ('' for a set of one,
%   whose fold trained on nothing), and the accuracy compares names.
%
% REGRESSION
%   Types 9, 10 and 11 fit real-valued targets: y holds one finite real per
%   instance, taken as it is (no rounding, no classes; a NaN or infinite
%   target is refused with its place, and so are class names). With C_i
%   the instance weight ('Weights', else 1) and p the zone of -p:
%     9, 10  min 0.5 ||w||^2 + C sum_i C_i max(0, |y_i - w'x_i| - p)^2
%     11     min 0.5 ||w||^2 + C sum_i C_i max(0, |y_i - w'x_i| - p)
%   (-s 9 -p 0: ridge regression, min 0.5 ||w||^2 + C sum_i C_i (y_i -
%   w'x_i)^2). The model has nr_class 0, an empty Label and one row of w;
%   predict returns the predicted values w'x and, in place of the
%   accuracy, [mean squared error; squared correlation coefficient]. -v
%   returns the cross-validation mean squared error (both measures are
%   printed), its labels output each sample's out-of-fold predicted value;
%   -C selects the cost with the smallest cross-validation mean squared
%   error, best = [C, MSE]. 'Weights' and 'Folds' work as for labels; -wi
%   and -b 1 are refused (no classes), and -p with the other types.
%   svmlight_read(file, 'targets') reads a file of real targets.
%
% EXAMPLE
%   [y, X] = svmlight_read('data/names.svm');
%   model = train(y(1:6400), X(1:6400, :), '-s 0 -c 4 -q');
%   [labels, accuracy, p] = predict(y(6401:end), X(6401:end, :), model, '-b 1');
%   accuracy5 = train(y, X, '-s 1 -v 5 -q');       % 5-fold CV, in percent
%   [accuracy5, labels5, scores5] = train(y, X, '-s 1 -v 5 -q');  % out of fold
%   [best, table] = train(y, X, '-s 1 -C -q');    % best: [best_C, best_accuracy]
%   model = train(y, X, sprintf('-s 1 -c %g -q', best(1)));
%   classes = {'female'; 'male'};
%   sexes = classes(y);                               % names for 1 and 2
%   model = train(sexes(1:6400), X(1:6400, :), '-q');  % model.ClassNames
%   predicted = predict(sexes(6401:end), X(6401:end, :), model);  % a cellstr
%
% See also predict, svmlight_read, svmlight_write, classifier_read,
% classifier_write.
