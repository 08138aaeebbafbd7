program Solve;
var N, Mult, Rest: Int64;
    CntHigh, CntLow, Low, High: Integer;
    InF, OutF: Text;
    Done: Boolean;
begin
  Assign(InF, 'duodigit.in'); Reset(InF);
  ReadLn(InF, N);
  Close(InF);
  Assign(OutF, 'duodigit.out'); Rewrite(OutF);
  Done := False;
  Mult := N;
  while (Mult <= 999999990) and not Done do begin
    Rest := Mult; CntHigh := 0; CntLow := 0;
    Low := Rest mod 10;
    while (Rest > 0) and (Rest mod 10 = Low) do begin
      Rest := Rest div 10; Inc(CntLow)
    end;
    if Rest > 0 then begin
      High := Rest mod 10;
      repeat
        Rest := Rest div 10; Inc(CntHigh)
      until (Rest = 0) or (Rest mod 10 <> High);
      if Rest = 0 then begin
        WriteLn(OutF, CntHigh, ' ', High, ' ', CntLow, ' ', Low);
        Done := True
      end
    end;
    Mult := Mult + N
  end;
  if not Done then WriteLn(OutF, -1);
  Close(OutF)
end.
