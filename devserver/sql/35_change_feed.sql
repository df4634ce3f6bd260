-- The change feed. Every insert, update and delete of a table is announced on
-- the channel "qrd_changes" with the row as it was written (and, for updates
-- and deletes, the row as it was before), so the server never reads a row back
-- when it delivers: a row deleted right after its insert still tells of both.
-- A change too long for a notification (8000 bytes) waits in
-- qrd.feed_overflow and the notification carries its number instead.

create table qrd.feed_overflow (
  id bigint generated always as identity primary key,
  change jsonb not null,
  written_at timestamptz not null default clock_timestamp()
);
revoke all on qrd.feed_overflow from public;

-- The trigger's arguments are the table's key columns: an update's old row
-- is told by its key alone, as the feed tells it to subscribers.
create or replace function qrd.announce_change() returns trigger
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
declare
  row_now jsonb := case when tg_op = 'DELETE' then null else to_jsonb(new) end;
  row_before jsonb := case when tg_op = 'INSERT' then null else to_jsonb(old) end;
  old_key jsonb;
  change text;
  overflow bigint;
begin
  if tg_op = 'UPDATE' then
    select coalesce(jsonb_object_agg(k, row_before -> k), '{}') into old_key from unnest(tg_argv) k;
    row_before := old_key;
  end if;
  change := jsonb_build_object(
    'table', tg_table_name,
    'type', tg_op,
    'record', row_now,
    'old_record', row_before,
    'at', to_char(clock_timestamp() at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"'))::text;
  if octet_length(change) > 7900 then
    insert into qrd.feed_overflow (change) values (change::jsonb) returning id into overflow;
    change := jsonb_build_object('overflow', overflow)::text;
  end if;
  perform pg_notify('qrd_changes', change);
  return null;
end $$;
revoke execute on function qrd.announce_change() from public;

do $$
declare t record;
begin
  for t in select c.oid::regclass as rel,
                  (select string_agg(quote_literal(a.attname), ', ' order by k.ord)
                     from pg_index i
                     join lateral unnest(i.indkey) with ordinality k(attnum, ord) on true
                     join pg_attribute a on a.attrelid = i.indrelid and a.attnum = k.attnum
                    where i.indrelid = c.oid and i.indisprimary) as keys
             from pg_class c join pg_namespace n on n.oid = c.relnamespace
            where n.nspname = 'public' and c.relkind in ('r', 'p')
  loop
    execute format('create trigger announce_change after insert or update or delete on %s '
                   'for each row execute function qrd.announce_change(%s)', t.rel, coalesce(t.keys, ''));
  end loop;
end $$;

-- What a role may read of a table, as one SQL condition over the table's
-- columns: its select right, then its row-level security policies (the
-- permissive ones that apply to it, any of them; the restrictive ones, all).
create or replace function qrd.feed_rule(tbl regclass, who text) returns text
language sql stable set search_path = pg_catalog, pg_temp as $$
  with applying as (
    select p.polpermissive as permissive, '(' || pg_get_expr(p.polqual, p.polrelid) || ')' as qual
      from pg_policy p
     where p.polrelid = tbl and p.polcmd in ('r', '*') and p.polqual is not null
       and exists (select 1 from unnest(p.polroles) r where r = 0 or pg_has_role(who, r, 'MEMBER')))
  select case
    when not has_table_privilege(who, tbl, 'SELECT') then 'false'
    when not c.relrowsecurity then 'true'
    else coalesce('(' || (select string_agg(qual, ' or ') from applying where permissive) || ')'
                  || coalesce((select ' and ' || string_agg(qual, ' and ') from applying where not permissive), ''),
                  'false')
  end
  from pg_class c where c.oid = tbl
$$;

-- Whether each subscriber (a role and the claims of its token, in step) may
-- see a row of a table: the table's rule is evaluated over the row as it was
-- written, under that subscriber's role and claims, once per subscriber.
create or replace function qrd.feed_visible(tbl regclass, rec jsonb, roles text[], claims text[])
returns boolean[] language plpgsql set search_path = pg_catalog, pg_temp as $$
declare
  answer boolean[] := '{}';
  rules jsonb := '{}';
  alias text := (select c.relname from pg_class c where c.oid = tbl);
  seen boolean;
begin
  for i in 1 .. coalesce(array_length(roles, 1), 0) loop
    if not rules ? roles[i] then
      rules := rules || jsonb_build_object(roles[i], qrd.feed_rule(tbl, roles[i]));
    end if;
    seen := false;
    if rules ->> roles[i] <> 'false' then
      begin
        perform set_config('request.jwt.claims', claims[i], true);
        perform set_config('role', roles[i], true);
        execute format('select coalesce(%s, false) from jsonb_populate_record(null::%s, $1) as %I',
                       rules ->> roles[i], tbl, alias)
          into seen using rec;
        perform set_config('role', 'none', true);
      exception when others then
        seen := false;
      end;
    end if;
    answer := answer || seen;
  end loop;
  perform set_config('request.jwt.claims', '', true);
  return answer;
end $$;
revoke execute on function qrd.feed_rule(regclass, text) from public;
revoke execute on function qrd.feed_visible(regclass, jsonb, text[], text[]) from public;
