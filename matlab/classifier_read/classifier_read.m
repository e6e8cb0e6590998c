% CLASSIFIER_READ  Read a classifier text file (kelp-train's model file).
%
%   model = classifier_read(file)
%     Reads the classifier text file that kelp-train and classifier_write
%     write and returns the struct that train returns, ready for predict. A
%     model moves so from the shell tools to Octave.
%
% INPUTS
%   file   the file name (a character array)
%
% OUTPUTS
%   model  a 1 x 1 struct with the fields Parameters, nr_class, nr_feature,
%          bias, Label, w, in this order (see help train); a model without
%          classes (nr_class 0, what train makes from data without instances)
%          reads back too
%
% THE FILE
%   solver_type <name: L2_LR, L2LOSS_SVM_DUAL, L2LOSS_SVM, L1LOSS_SVM_DUAL,
%                MCSVM_CS, L2_LS or L2_EXP, for types 0 to 6>
%   nr_class <number of classes>
%   label <the class labels, in the model's class order>
%   nr_feature <number of features, the bias not counted>
%   bias <the bias value; below 0: no bias column>
%   w
%   <one line per feature, the last one the bias: its weight for each column>
%
%   A file that cannot be opened or is malformed raises an error naming the
%   file and, for a malformed file, the line; a call without exactly one
%   argument, or with more than one output, raises one with the usage line.
%
% EXAMPLE
%   [y, X] = svmlight_read('data/names.svm');
%   classifier_write('names.model', train(y, X, '-s 0 -q'));  % or, in a shell:
%   % kelp-train -q -s 0 data/names.svm names.model
%   model = classifier_read('names.model');
%   [labels, accuracy] = predict(y, X, model);
%
% See also classifier_write, train, predict.
