{ A file the compiler may read that is not the source: its messages about it must
  not quote it. }
program sol;
begin
{$I /usr/lib/os-release}
end.
