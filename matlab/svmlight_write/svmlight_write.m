% SVMLIGHT_WRITE  Write labels and instances to an SVMlight text file.
%
%   svmlight_write(file, labels, instances)
%   svmlight_write(file, labels, instances, 'col')
%   svmlight_write(file, targets, instances, 'targets')
%   svmlight_write(file, targets, instances, 'col', 'targets')
%     Writes one line per instance, "label index:value index:value ...",
%     features ascending, in the format that svmlight_read, kelp-train and
%     kelp-predict read. svmlight_read reads the file back exactly: the same
%     labels, and instances equal bit for bit (every value is written in the
%     shortest form that reads back to the same double).
%
% INPUTS
%   file       the file name (a character array); an existing file is
%              replaced
%   labels     one label per instance, an l x 1 column or a 1 x l row of
%              whole numbers in the 32-bit integer range; or a cellstr of
%              l class names, each a token without white space or '#' (not
%              empty), which svmlight_read(file, 'names') and kelp-train -N
%              read back
%   instances  l x n, one instance per row (n x l, one per column, with
%              'col'), in any form train accepts: sparse or full, double,
%              single, logical or integer. Zeros, stored or not, are not
%              written; values must be finite.
%   targets    with 'targets' (the last argument): one real target per
%              instance, any finite numbers, each written in the shortest
%              form that reads back as the same double; svmlight_read(file,
%              'targets'), and kelp-train and kelp-predict for a regression
%              type, read them back (the regression types -s 9, 10 and 11)
%   'col'      the 4th argument, exactly 'col', as in train; any other 4th
%              argument but a last 'targets' is refused with the usage line
%
% OUTPUTS
%   none. Read back with svmlight_read(file, n) to get all n columns: the
%   file itself knows only the largest column that holds a non-zero.
%
%   Bad input (a label count that differs from the instance count, a
%   fractional or out-of-range label, a name that is empty or holds white
%   space, '#' or char(0), a NaN or infinite value, complex
%   values, cells, structs) or a file that cannot be written raises an
%   error that says why; a call with an output, or with fewer than three or
%   more than five arguments, raises one with the usage line.
%
% EXAMPLE
%   [y, X] = svmlight_read('data/names.svm');
%   svmlight_write('first100.svm', y(1:100), X(1:100, :));
%   [y2, X2] = svmlight_read('first100.svm', columns(X));
%   isequal(y2, y(1:100)) && isequal(X2, X(1:100, :))     % true
%   svmlight_write('dense.svm', [1; -1], [0.5 0 2; 0 0 1]);  % full input
%   svmlight_write('named.svm', {'cat'; 'dog'}, [0.5 0 2; 0 0 1]);  % class names
%   svmlight_write('real.svm', [0.25; -3.5], [0.5 0 2; 0 0 1], 'targets');  % real targets
%
% See also svmlight_read, train, classifier_write.
