function ok = close_to(a, b, tolerance)
% CLOSE_TO  Same size, and equal within tolerance relative to the larger of 1
% and b's largest magnitude (sums taken in a different order differ slightly).
  ok = isequal(size(a), size(b)) && ...
       all(abs(a(:) - b(:)) <= tolerance * max(1, max(abs(b(:)))));
end
