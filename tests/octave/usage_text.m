function text = usage_text(module)
% USAGE_TEXT  The exact usage text that train or predict prints: the golden
% file tests/usage/<module>.txt, which the C++ tests read too.
  file = fullfile(fileparts(mfilename('fullpath')), '..', 'usage', [module '.txt']);
  if exist(file, 'file') ~= 2
    error('usage_text: no module %s', module);
  end
  text = fileread(file);
end
