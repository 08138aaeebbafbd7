program duodigit;
var
  n, p, x: int64;
  a, b, d, e: integer;
  fin, fout: text;
  found: boolean;
begin
  assign(fin, 'duodigit.in');
  reset(fin);
  readln(fin, n);
  close(fin);
  assign(fout, 'duodigit.out');
  rewrite(fout);
  found := false;
  p := n;
  while (p <= 999999990) and not found do
  begin
    x := p;
    a := 0;
    b := 0;
    d := x mod 10;
    while (x > 0) and (x mod 10 = d) do
    begin
      x := x div 10;
      inc(b);
    end;
    if x > 0 then
    begin
      e := x mod 10;
      while (x > 0) and (x mod 10 = e) do
      begin
        x := x div 10;
        inc(a);
      end;
      if x = 0 then
      begin
        writeln(fout, a, ' ', e, ' ', b, ' ', d);
        found := true;
      end;
    end;
    p := p + n;
  end;
  if not found then
    writeln(fout, -1);
  close(fout);
end.
