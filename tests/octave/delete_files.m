function delete_files(files)
% DELETE_FILES  Deletes those of the files (a cell of names) that exist: the
% cleanup of a test that made them.
  for k = 1:numel(files)
    if exist(files{k}, 'file')
      delete(files{k});
    end
  end
end
