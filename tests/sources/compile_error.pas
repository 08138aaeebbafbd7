program broken;
begin
  writeln(undeclared_name);
end.
