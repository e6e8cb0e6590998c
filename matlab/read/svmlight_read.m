% SVMLIGHT_READ  Read an SVMlight text file into labels and sparse instances.
%
%   [labels, instances] = svmlight_read(file)
%   [labels, instances] = svmlight_read(file, nr_feature)
%   [labels, instances, comments] = svmlight_read(...)
%   labels = svmlight_read(...)
%   [labels, ...] = svmlight_read(..., 'names')
%   [targets, ...] = svmlight_read(..., 'targets')
%     Reads the data file that kelp-train and kelp-predict read, through the
%     same reader, in the form train and predict take. A regular file is
%     parsed on all the machine's cores; the result never depends on their
%     number.
%
% THE FILE
%   One sample per line: label index:value index:value ..., separated by
%   spaces or tabs. Labels are whole numbers (1, -1, +1, 1.0; 2.5 is
%   refused), or with 'targets' any finite reals; indices ascend strictly from 1; values are finite reals. '#'
%   starts a comment that runs to the end of the line; blank lines are
%   skipped; CRLF line ends are accepted; qid:n tokens are ignored. A pipe
%   or a device is read as a stream.
%
% INPUTS
%   file        the file name (a character array)
%   'names'     optional, the last argument: labels are class names. Each
%               line's first token is taken whole as its sample's name (any
%               text without white space, up to a '#'), the file kelp-train
%               -N reads and svmlight_write writes from a cellstr
%   'targets'   optional, the last argument (instead of 'names'): the
%               lines' first tokens are regression targets, any finite real
%               numbers taken as written (35.637 stays 35.637, and a %.17g
%               text reads back exactly), for train with -s 9, 10 or 11;
%               without it a fractional label is refused ("label '35.637' is
%               not a whole number"), as kelp-train refuses it for a
%               classification type
%   nr_feature  optional, a double scalar holding a whole number from 0 to
%               2147483647: the number of columns of instances. Features
%               above nr_feature are dropped (as predict drops features
%               above the model's nr_feature), so that a test file whose
%               vocabulary is larger still lines up with its training file
%               [the largest index in the file]
%
% OUTPUTS
%   labels      l x 1 double: the label of each line with a sample; with
%               'names', an l x 1 cellstr of the names; with 'targets', the
%               targets
%   instances   l x n sparse double, one instance per row; stored zeros
%               (index:0) are dropped. Built only when asked for: with one
%               output only the labels are made.
%   comments    l x 1 cell of char: the text after each line's '#' ('' when
%               the line has none)
%
%   A malformed line or an unreadable file raises an error naming the file
%   and the line, e.g. "svmlight_read: data.svm:17: index 3 not ascending".
%   A wrong call (no file name, more than two inputs besides the word or
%   more than three outputs, a bad nr_feature) raises an error too.
%
% EXAMPLE
%   [y, X] = svmlight_read('data/names.svm');         % 8003 x 4231
%   % a test file, lined up with the training columns (here the same file):
%   [y_test, X_test] = svmlight_read('data/names.svm', columns(X));
%   [y, X, names] = svmlight_read('data/names.svm');  % names{i}: after '#'
%   y = svmlight_read('data/names.svm');              % the labels alone
%   svmlight_write('named.svm', {'cat'; 'dog'}, [1 0; 0 1]);
%   [y, X] = svmlight_read('named.svm', 'names');     % y = {'cat'; 'dog'}
%   f = fopen('prices.svm', 'w'); fprintf(f, '35.637 1:1\n-2.5 2:1\n'); fclose(f);
%   [y, X] = svmlight_read('prices.svm', 'targets');   % y = [35.637; -2.5]
%
% See also svmlight_write, train, predict.
