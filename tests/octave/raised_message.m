function message = raised_message(call)
% RAISED_MESSAGE  The message of the error call() raises, '' when it raises none.
  try
    call();
    message = '';
  catch err
    message = err.message;
  end
end
