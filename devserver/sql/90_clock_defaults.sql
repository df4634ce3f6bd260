-- Every stamp a table sets by itself reads the server's clock (qrd.now(),
-- pinned or the wall clock) rather than the transaction's own time, so a
-- start pinned to one instant writes the same rows every time.
do $$
declare c record;
begin
  for c in select n.nspname, cl.relname, a.attname
             from pg_attrdef d
             join pg_class cl on cl.oid = d.adrelid
             join pg_namespace n on n.oid = cl.relnamespace
             join pg_attribute a on a.attrelid = d.adrelid and a.attnum = d.adnum
            where n.nspname = 'public' and cl.relkind = 'r'
              and pg_get_expr(d.adbin, d.adrelid) = 'now()'
  loop
    execute format('alter table %I.%I alter column %I set default qrd.now()', c.nspname, c.relname, c.attname);
  end loop;
end $$;
