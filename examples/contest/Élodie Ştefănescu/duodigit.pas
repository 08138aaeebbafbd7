{ Right: every multiple of N in order, each split into its two runs by digits. }
program duodigit;
var
  f: text;
  n, p, q: qword;
  s, t, m, k: integer;
begin
  assign(f, 'duodigit.in');
  reset(f);
  read(f, n);
  close(f);
  assign(f, 'duodigit.out');
  rewrite(f);
  p := n;
  while (n > 0) and (p <= 999999990) do
  begin
    q := p;
    t := q mod 10;
    k := 0;
    while (q > 0) and (q mod 10 = t) do
    begin
      q := q div 10;
      inc(k);
    end;
    if q > 0 then
    begin
      s := q mod 10;
      m := 0;
      while (q > 0) and (q mod 10 = s) do
      begin
        q := q div 10;
        inc(m);
      end;
      if q = 0 then
      begin
        write(f, m, ' ', s, ' ', k, ' ', t);
        close(f);
        halt(0);
      end;
    end;
    p := p + n;
  end;
  write(f, '-1');
  close(f);
end.
