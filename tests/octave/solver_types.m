% Every solver type train knows, for the tests that cover them all: one place
% to extend when a type is added.
function types = solver_types()
  types = 0:8;
end
