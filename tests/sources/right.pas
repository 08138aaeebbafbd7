{ A right answer in Pascal: tries the multiples of N in order. }
program duodigit;
var
  f: text;
  n, p: qword;
  d: string;
  i, j, len: integer;
  found: boolean;
begin
  assign(f, 'duodigit.in');
  reset(f);
  read(f, n);
  close(f);
  found := false;
  p := n;
  while (n <> 0) and (p <= 999999990) and not found do
  begin
    str(p, d);
    len := length(d);
    i := 1;
    while (i < len) and (d[i + 1] = d[1]) do
      inc(i);
    j := len;
    while (j > 1) and (d[j - 1] = d[len]) do
      dec(j);
    if (i + 1 = j) and (d[1] <> d[len]) then
      found := true
    else
      p := p + n;
  end;
  assign(f, 'duodigit.out');
  rewrite(f);
  if found then
    write(f, i, ' ', d[1], ' ', len - j + 1, ' ', d[len])
  else
    write(f, '-1');
  close(f);
end.
