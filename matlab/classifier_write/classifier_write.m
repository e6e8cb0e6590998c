% CLASSIFIER_WRITE  Write a model to a classifier text file for the shell tools.
%
%   classifier_write(file, model)
%     Writes the struct that train returns as the classifier text file that
%     kelp-predict and classifier_read read. A model moves so from Octave to
%     the shell tools.
%
% INPUTS
%   file   the file name (a character array); an existing file is replaced
%   model  the struct train (or classifier_read) returns, checked as predict
%          checks it (fields Parameters, nr_class, nr_feature, bias, Label, w;
%          see help train)
%
% OUTPUTS
%   none. The format is described in help classifier_read. Weights are
%   written with 16 significant digits, the file format's own precision: a
%   weight read back may differ from the one written in its last place, so
%   a prediction from the file can differ from the struct's only where a
%   score lies within that rounding of a tie.
%
%   A struct that is not a model, or a file that cannot be written, raises
%   an error that says why; a call with an output, or without exactly two
%   arguments, raises one with the usage line.
%
% EXAMPLE
%   [y, X] = svmlight_read('data/names.svm');
%   model = train(y, X, '-s 0 -q');
%   classifier_write('names.model', model);
%   % shell: kelp-predict -b 1 data/names.svm names.model names.out
%   back = classifier_read('names.model');    % the same model, to 16 digits
%
% See also classifier_read, train, predict, svmlight_write.
