program twoRuns;
const
  LIMIT = 999999990;
var
  n, v, best: int64;
  len, lead, s, t, i, bl, bs, bt, btr: integer;
  fi, fo: text;
begin
  assign(fi, 'duodigit.in'); reset(fi); readln(fi, n); close(fi);
  best := -1;
  for len := 2 to 9 do
  begin
    for s := 1 to 9 do
      for t := 0 to 9 do
        if s <> t then
          for lead := 1 to len - 1 do
          begin
            v := 0;
            for i := 1 to len do
              if i <= lead then v := v * 10 + s else v := v * 10 + t;
            if (v <= LIMIT) and (v mod n = 0) and ((best = -1) or (v < best)) then
            begin
              best := v; bl := lead; bs := s; btr := len - lead; bt := t;
            end;
          end;
    if best <> -1 then break;
  end;
  assign(fo, 'duodigit.out'); rewrite(fo);
  if best = -1 then writeln(fo, -1)
  else writeln(fo, bl, ' ', bs, ' ', btr, ' ', bt);
  close(fo);
end.
