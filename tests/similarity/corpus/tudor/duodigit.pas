program duo;
var
  f, g: text;
  n, k, y: int64;
  c1, c2, last, first: longint;
begin
  assign(f, 'duodigit.in'); reset(f);
  read(f, n);
  assign(g, 'duodigit.out'); rewrite(g);
  k := n;
  while k <= 999999990 do
  begin
    y := k;
    last := y mod 10;
    c2 := 0;
    while (y <> 0) and (y mod 10 = last) do
    begin
      c2 := c2 + 1;
      y := y div 10;
    end;
    if y <> 0 then
    begin
      first := y mod 10;
      c1 := 0;
      while (y <> 0) and (y mod 10 = first) do
      begin
        c1 := c1 + 1;
        y := y div 10;
      end;
      if y = 0 then
      begin
        writeln(g, c1, ' ', first, ' ', c2, ' ', last);
        close(g);
        halt;
      end;
    end;
    k := k + n;
  end;
  writeln(g, '-1');
  close(g);
end.
