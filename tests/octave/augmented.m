function A = augmented(X, model)
% AUGMENTED  The instance matrix as the model sees it: the first nr_feature
% columns, plus the bias column when the model has one.
  A = X(:, 1:model.nr_feature);
  if model.bias >= 0
    A = [A, model.bias * ones(rows(X), 1)];
  end
end
