function [y, X] = three_class_problem()
% THREE_CLASS_PROBLEM  90 separable-ish samples of classes 3, 1 and 2 (first
% appearances in that order) over 12 sparse features: class c lights up
% features 4(c-1)+1 .. 4c, plus a little noise elsewhere.
  rand('state', 42);
  order = [3 1 2];
  y = repmat(order', 30, 1);
  X = zeros(90, 12);
  for i = 1:90
    own = 4 * (y(i) - 1) + (1:4);
    X(i, own) = 0.5 + rand(1, 4);
    other = setdiff(1:12, own);
    X(i, other(randperm(8, 2))) = 0.6 * rand(1, 2);
  end
  X = sparse(X);
end
