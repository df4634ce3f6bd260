-- The audit: what rows do not say themselves (qrd.change_log), who filed a
-- note on a finding, the state of a refused capture's restore, and the
-- twenty checks the procedure audit_findings (sql/rpc) reports.

-- Every change a request makes to a capture, a plan or a shift: who, when
-- (the server's clock), which row and the columns the checks read, as they
-- were and as they became. Only the server reads it.
create table qrd.change_log (
  id bigint generated always as identity primary key,
  at timestamptz not null default qrd.now(),
  by_user uuid,
  org_id uuid,
  site_id uuid,
  shift_id uuid,
  table_name text not null,
  row_id uuid,
  op text not null check (op in ('INSERT', 'UPDATE', 'DELETE')),
  old_values jsonb,
  new_values jsonb
);
create index on qrd.change_log (shift_id, at);
create index on qrd.change_log (table_name, row_id);
revoke all on qrd.change_log from public, anon, authenticated;

-- Writes one entry of the log; only the trigger below calls it.
create or replace function qrd.write_change(p_table text, p_op text, p_row jsonb, p_was jsonb, p_now jsonb)
returns void language sql security definer set search_path = public, pg_temp as $$
  insert into qrd.change_log (by_user, org_id, site_id, shift_id, table_name, row_id, op, old_values, new_values)
  values (auth.uid(), nullif(p_row ->> 'org_id', '')::uuid, nullif(p_row ->> 'site_id', '')::uuid,
          case when p_table = 'shifts' then (p_row ->> 'id')::uuid else nullif(p_row ->> 'shift_id', '')::uuid end,
          p_table, (p_row ->> 'id')::uuid, p_op, p_was, p_now)
$$;
revoke execute on function qrd.write_change(text, text, jsonb, jsonb, jsonb) from public, anon;

-- The trigger's arguments are the columns kept of each side of a change. It
-- runs as the caller, so it knows a request from the server's own writes.
create or replace function qrd.log_change() returns trigger
language plpgsql as $$
declare
  fresh jsonb := case when tg_op = 'DELETE' then null else to_jsonb(new) end;
  kept jsonb := case when tg_op = 'INSERT' then null else to_jsonb(old) end;
  picked jsonb;
  was jsonb;
begin
  if not qrd.is_request() then
    return null;
  end if;
  -- A row written again unchanged is no change; any other change is one,
  -- though only the columns named are kept of it.
  if tg_op = 'UPDATE' and qrd.same_but(fresh, kept) then
    return null;
  end if;
  if fresh is not null then
    select coalesce(jsonb_object_agg(k, fresh -> k), '{}') into picked from unnest(tg_argv) k;
  end if;
  if kept is not null then
    select coalesce(jsonb_object_agg(k, kept -> k), '{}') into was from unnest(tg_argv) k;
  end if;
  perform qrd.write_change(tg_table_name, tg_op, coalesce(fresh, kept), was, picked);
  return null;
end $$;
revoke execute on function qrd.log_change() from public;

do $$
declare c record;
begin
  for c in select * from (values
      ('shifts', array['status', 'approved_at', 'closed_at']),
      ('logsheet_lines', array['hour_slot', 'excavator_id', 'truck_id', 'material_id', 'end_date']),
      ('production_transactions', array['hour_slot', 'excavator_id', 'truck_id', 'material_id', 'kind', 'loads',
                                        'factor', 'end_date']),
      ('machine_meter_readings', array['machine_id', 'kind', 'reading', 'supersedes']),
      ('rollovers', array['machine_id', 'opening_hours', 'closing_hours']),
      ('hour_comments', array['excavator_id', 'hour_slot', 'comment', 'end_date']),
      ('machine_shift_duties', array['machine_id', 'duty_id', 'end_date']),
      ('downtime', array['machine_id', 'category', 'stopped_at', 'resumed_at', 'end_date']),
      ('diesel_sheets', array['pump_open', 'pump_close', 'dip_l', 'signed_at']),
      ('diesel_movements', array['kind', 'to_machine_id', 'litres', 'end_date']),
      ('production_plan', array['material_id', 'plan_date', 'planned_bcm', 'shift_scope'])) t(tab, cols)
  loop
    execute format('create trigger log_change after insert or update or delete on %I '
                   'for each row execute function qrd.log_change(%s)', c.tab,
                   (select string_agg(quote_literal(x), ', ') from unnest(c.cols) x));
  end loop;
end $$;

-- A note names who filed it, whatever the request says: the caller, on the
-- first note and on every one that replaces it.
create or replace function qrd.stamp_audit_note() returns trigger
language plpgsql as $$
begin
  if qrd.is_request() then
    new.created_by := auth.uid();
  end if;
  return new;
end $$;
create trigger stamp_audit_note before insert or update on audit_notes
  for each row execute function qrd.stamp_audit_note();

-- A restore's outcome on the refused row: when and by whom it went back, or
-- why it did not.
alter table refused_captures add column restore_error text, add column restored_by uuid;

-- The tables a restore writes, and the procedure it calls again.
create or replace function qrd.restorable(p_table text) returns boolean
language sql immutable as $$
  select p_table in ('logsheet_lines', 'production_transactions', 'machine_meter_readings', 'rollovers',
                     'hour_comments', 'machine_shift_duties', 'downtime', 'diesel_sheets', 'diesel_movements',
                     'end_machine_hour')
$$;

-- Casts that give null rather than fail on what a device wrote.
create or replace function qrd.try_uuid(p_text text) returns uuid
language plpgsql immutable as $$
begin
  return p_text::uuid;
exception when others then
  return null;
end $$;

create or replace function qrd.try_instant(p_text text) returns timestamptz
language plpgsql stable as $$
begin
  return p_text::timestamptz;
exception when others then
  return null;
end $$;

-- An instant as the audit writes it: UTC, to the millisecond.
create or replace function qrd.audit_utc(p_at timestamptz) returns text
language sql immutable as $$
  select to_char(p_at at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"')
$$;

-- How the audit names a person: the full name, else the e-mail address.
create or replace function qrd.audit_person(p_user uuid) returns text
language sql stable security definer set search_path = public, pg_temp as $$
  select coalesce(nullif(btrim(u.full_name), ''), u.email) from users u where u.id = p_user
$$;

-- The tab a check files its findings under.
create or replace function qrd.audit_tab(p_code text) returns text
language sql immutable as $$
  select case when p_code in ('truck_two_places', 'down_producing', 'meter_backwards', 'meter_over_shift',
                               'meter_plus_down', 'meter_jump', 'fuel_idle', 'silent_hours') then 'figures'
              when p_code in ('pump_mismatch', 'tank_dip', 'hours_vs_loads') then 'books'
              else 'process' end
$$;

-- Who moved a shift into a state (approved, closed): the request that did,
-- else, for a shift that holds the state's stamp, its supervisor.
create or replace function qrd.shift_signer(p_shift uuid, p_status text) returns uuid
language sql stable security definer set search_path = public, pg_temp as $$
  select coalesce(
    (select l.by_user from qrd.change_log l
      where l.table_name = 'shifts' and l.row_id = p_shift and l.new_values ->> 'status' = p_status
        and (l.old_values ->> 'status') is distinct from p_status
      order by l.at desc, l.id desc limit 1),
    (select s.supervisor_id from shifts s
      where s.id = p_shift
        and case p_status when 'approved' then s.approved_at when 'closed' then s.closed_at end is not null))
$$;

-- Whether a refused row is an edit of a row rather than a new one: a change
-- sent as such, or a new row that is there now although it was never
-- restored (an upsert of a row the server holds).
create or replace function qrd.refusal_is_edit(r refused_captures) returns boolean
language plpgsql stable security definer set search_path = public, pg_temp as $$
declare
  id uuid := qrd.try_uuid(coalesce(r.row_id, r.payload ->> 'id'));
begin
  if r.method in ('PATCH', 'PUT') then
    return true;
  end if;
  if r.method <> 'POST' or r.restored_at is not null or id is null or not qrd.restorable(r.table_name)
     or r.table_name = 'end_machine_hour' then
    return false;
  end if;
  return qrd.row_exists(r.table_name, id);
end $$;

-- How the audit counts a refused row: the label of its kind.
create or replace function qrd.refusal_kind(r refused_captures, p_edit boolean) returns text
language sql immutable as $$
  select case r.table_name
    when 'production_transactions' then case when p_edit and r.payload ->> 'end_date' is not null
                                             then 'loads removed' else 'loads' end
    when 'logsheet_lines' then case when p_edit and r.payload ->> 'end_date' is not null
                                    then 'trucks taken off' else 'trucks added' end
    when 'end_machine_hour' then 'machines taken off'
    when 'downtime' then 'stops'
    when 'hour_comments' then 'comments'
    when 'machine_meter_readings' then 'meter readings'
    when 'rollovers' then 'rollovers'
    when 'diesel_sheets' then 'diesel sheets'
    when 'diesel_movements' then 'diesel entries'
    else replace(r.table_name, '_', ' ') end
$$;

-- The site a refused row concerns: its own, else its shift's.
create or replace function qrd.refusal_site(r refused_captures) returns uuid
language sql stable security definer set search_path = public, pg_temp as $$
  select coalesce(r.site_id, (select s.site_id from shifts s
                                where s.id = coalesce(r.shift_id, qrd.try_uuid(r.payload ->> 'p_shift_id'))))
$$;

-- What every check finds at the sites given, on the production days from
-- p_from to p_to (both included), as of p_now. One row per finding: its
-- check, where and when, the subject that tells it from the check's other
-- findings there (the last part of its key), its weight and its details.
-- Severity: serious where two figures cannot both be true or a procedure was
-- broken; minor where a finding is worth a look.
create or replace function qrd.audit_rows(p_sites uuid[], p_from date, p_to date, p_now timestamptz)
returns table (code text, site_id uuid, shift_id uuid, day date, shift_type text, at timestamptz,
               subject text, severity text, data jsonb)
language plpgsql stable security definer set search_path = public, pg_temp as $$
#variable_conflict use_column
begin
  return query
  with audit_shifts as materialized (
    select s.id, s.org_id, s.site_id, s.shift_date, s.shift_type, s.starts_at, s.ends_at, s.status, s.tally_clerk_id,
           s.approved_at, s.closed_at, coalesce(st.timezone, 'UTC') as timezone, st.day_start_hour,
           coalesce(st.charge_whole_pit_stops, true) as charge_pit,
           extract(epoch from s.ends_at - s.starts_at)::float8 / 3600.0 as shift_hours,
           qrd.shift_signer(s.id, 'approved') as approver, qrd.shift_signer(s.id, 'closed') as closer
      from shifts s join sites st on st.id = s.site_id
     where s.site_id = any(p_sites) and s.shift_date between p_from and p_to
  ),
  -- Loads by shift, hour, loading unit and truck (live rows; stood hours are
  -- no loads).
  audit_loads as materialized (
    select t.shift_id, t.hour_slot, t.excavator_id, t.truck_id, sum(t.loads)::integer as loads
      from production_transactions t join audit_shifts sh on sh.id = t.shift_id
     where t.end_date is null and t.kind <> 'stood'
     group by 1, 2, 3, 4 having sum(t.loads) > 0
  ),
  -- Live stops, each over the time it held (an open one until now or the
  -- shift's end).
  audit_stops as materialized (
    select d.id, d.shift_id, d.machine_id, d.category, d.description,
           tstzrange(d.stopped_at, greatest(d.stopped_at, coalesce(d.resumed_at, least(p_now, sh.ends_at)))) as span
      from downtime d join audit_shifts sh on sh.id = d.shift_id
     where d.end_date is null
  ),
  -- The hours of the shift each stop held from start to end.
  audit_stop_hours as materialized (
    select d.*, g.slot
      from audit_stops d
      join audit_shifts sh on sh.id = d.shift_id
      cross join lateral generate_series(
        sh.starts_at + ceil(extract(epoch from lower(d.span) - sh.starts_at) / 3600) * interval '1 hour',
        sh.starts_at + (floor(extract(epoch from upper(d.span) - sh.starts_at) / 3600) - 1) * interval '1 hour',
        interval '1 hour') g(slot)
  ),
  -- Meter hours of each machine on each shift.
  audit_meters as materialized (
    select h.* from v_machine_shift_hours h join audit_shifts sh on sh.id = h.shift_id
  )
  -- A truck loaded by two units in one hour. Serious: one truck is not at two
  -- faces at once.
  select 'truck_two_places', sh.site_id, sh.id, sh.shift_date, sh.shift_type, p.hour_slot,
         p.truck_id || '@' || qrd.audit_utc(p.hour_slot), 'serious',
         jsonb_build_object('truck', tr.fleet_no,
                            'diggers', (select to_jsonb(array_agg(ex.fleet_no order by ex.fleet_no))
                                          from machines ex where ex.id = any(p.units)),
                            'hour', qrd.audit_utc(p.hour_slot), 'loads', p.loads)
    from (select l.shift_id, l.hour_slot, l.truck_id, array_agg(l.excavator_id) as units, sum(l.loads) as loads
            from audit_loads l
           group by l.shift_id, l.hour_slot, l.truck_id
          having count(distinct l.excavator_id) > 1) p
    join audit_shifts sh on sh.id = p.shift_id
    join machines tr on tr.id = p.truck_id

  union all
  -- Loads in an hour that a stop of the machine, or of the whole pit, held
  -- from its start to its end. Serious: the loads and the stop cannot both be
  -- true.
  select 'down_producing', sh.site_id, sh.id, sh.shift_date, sh.shift_type, x.hour_slot,
         x.machine_id || '@' || qrd.audit_utc(x.hour_slot), 'serious',
         jsonb_build_object('machine', m.fleet_no, 'cause', x.category, 'description', x.description,
                            'whole_pit', x.whole_pit, 'hour', qrd.audit_utc(x.hour_slot),
                            'loads', (select sum(l.loads) from audit_loads l
                                       where l.shift_id = x.shift_id and l.hour_slot = x.hour_slot
                                         and x.machine_id in (l.excavator_id, l.truck_id)))
    from (select distinct on (y.shift_id, y.machine_id, y.hour_slot) y.*
            from (select l.shift_id, d.machine_id, l.hour_slot, d.category, d.description, false as whole_pit
                    from audit_stop_hours d
                    join audit_loads l on l.shift_id = d.shift_id and l.hour_slot = d.slot
                   where d.machine_id in (l.excavator_id, l.truck_id)
                  union all
                  select l.shift_id, l.excavator_id, l.hour_slot, d.category, d.description, true
                    from audit_stop_hours d
                    join audit_loads l on l.shift_id = d.shift_id and l.hour_slot = d.slot
                   where d.machine_id is null) y
           order by y.shift_id, y.machine_id, y.hour_slot, y.whole_pit) x
    join audit_shifts sh on sh.id = x.shift_id
    join machines m on m.id = x.machine_id

  union all
  -- A closing reading below the opening. Serious: a meter does not run back.
  select 'meter_backwards', sh.site_id, sh.id, sh.shift_date, sh.shift_type, coalesce(h.closing_read_at, sh.ends_at),
         h.machine_id::text, 'serious',
         jsonb_build_object('machine', m.fleet_no, 'closing', h.closing, 'opening', h.opening)
    from audit_meters h join audit_shifts sh on sh.id = h.shift_id join machines m on m.id = h.machine_id
   where h.closing < h.opening and not h.meter_break

  union all
  -- More meter hours than the shift held (a meter opened before the shift
  -- began is left aside). Serious: the shift had no more hours.
  select 'meter_over_shift', sh.site_id, sh.id, sh.shift_date, sh.shift_type, coalesce(h.closing_read_at, sh.ends_at),
         h.machine_id::text, 'serious',
         jsonb_build_object('machine', m.fleet_no, 'hours', h.hours_worked, 'shift_hours', sh.shift_hours)
    from audit_meters h join audit_shifts sh on sh.id = h.shift_id join machines m on m.id = h.machine_id
   where h.hours_worked > sh.shift_hours + 0.05 and not h.spans_prior

  union all
  -- Meter hours and the hours the machine stood still (its own stops and
  -- the pit's where the pit's are charged to every machine) over the shift.
  -- Serious: a machine does not work and stand in the same hour.
  select 'meter_plus_down', sh.site_id, sh.id, sh.shift_date, sh.shift_type, coalesce(h.closing_read_at, sh.ends_at),
         h.machine_id::text, 'serious',
         jsonb_build_object('machine', m.fleet_no, 'hours', h.hours_worked, 'down_hours', round(dn.hours::numeric, 2),
                            'shift_hours', sh.shift_hours)
    from audit_meters h
    join audit_shifts sh on sh.id = h.shift_id
    join machines m on m.id = h.machine_id
    cross join lateral (
      select coalesce((select sum(extract(epoch from upper(r) - lower(r))) from unnest(range_agg(d.span
               * tstzrange(sh.starts_at, sh.ends_at))) r), 0) / 3600.0 as hours
        from audit_stops d
       where d.shift_id = h.shift_id and (d.machine_id = h.machine_id or (d.machine_id is null and sh.charge_pit))
         and d.span && tstzrange(sh.starts_at, sh.ends_at)) dn
   where h.hours_worked <= sh.shift_hours + 0.05 and h.hours_worked + dn.hours > sh.shift_hours + 0.05

  union all
  -- An opening that is not the closing of the machine's shift before. Minor:
  -- a meter may be swapped or moved between shifts; worth a look.
  select 'meter_jump', sh.site_id, sh.id, sh.shift_date, sh.shift_type, coalesce(j.opening_read_at, sh.starts_at),
         j.machine_id::text, 'minor',
         jsonb_build_object('machine', m.fleet_no, 'opening', j.opening, 'previous_closing', j.previous_closing,
                            'gap', round((j.opening - j.previous_closing)::numeric, 1))
    from (select h.*, lag(h.closing) over w as previous_closing, lag(h.meter_break) over w as previous_break
            from v_machine_shift_hours h
           where h.site_id = any(p_sites) and h.shift_date <= p_to
          window w as (partition by h.machine_id order by h.shift_starts_at)) j
    join audit_shifts sh on sh.id = j.shift_id
    join machines m on m.id = j.machine_id
   where j.opening is not null and j.previous_closing is not null and not j.meter_break
     and not coalesce(j.previous_break, false) and abs(j.opening - j.previous_closing) > 0.05

  union all
  -- Diesel issued to a loading unit or truck that carried no load and ran
  -- no meter hours on the shift. Minor: fuel for a move or a standby tank;
  -- worth a look.
  select 'fuel_idle', sh.site_id, sh.id, sh.shift_date, sh.shift_type, min(f.issued_at), f.to_machine_id::text, 'minor',
         jsonb_build_object('machine', m.fleet_no, 'litres', sum(f.litres))
    from diesel_movements f
    join audit_shifts sh on sh.id = f.shift_id
    join machines m on m.id = f.to_machine_id
   where f.kind = 'issue' and f.end_date is null and m.class in ('excavator', 'fel', 'adt', 'rdt')
     and not exists (select 1 from audit_loads l where l.shift_id = f.shift_id
                                                   and f.to_machine_id in (l.excavator_id, l.truck_id))
     and coalesce((select h.hours_worked from audit_meters h
                    where h.shift_id = f.shift_id and h.machine_id = f.to_machine_id), 0) = 0
   group by sh.site_id, sh.id, sh.shift_date, sh.shift_type, f.to_machine_id, m.fleet_no

  union all
  -- Past hours of a unit that loaded on the shift with nothing recorded for
  -- it: no capture, no stop of it or of the pit, no comment, no break.
  -- Minor: a gap in the record, worth a look.
  select 'silent_hours', sh.site_id, sh.id, sh.shift_date, sh.shift_type, min(q.slot), q.unit_id::text, 'minor',
         jsonb_build_object('machine', m.fleet_no, 'hours', to_jsonb(array_agg(qrd.audit_utc(q.slot) order by q.slot)))
    from (select u.shift_id, u.unit_id, g.slot
            from (select distinct l.shift_id, l.excavator_id as unit_id from audit_loads l) u
            join audit_shifts sh on sh.id = u.shift_id
            cross join lateral generate_series(sh.starts_at, least(sh.ends_at, p_now) - interval '1 hour',
                                               interval '1 hour') g(slot)
           where not exists (select 1 from production_transactions t
                              where t.shift_id = u.shift_id and t.hour_slot = g.slot and t.excavator_id = u.unit_id
                                and t.end_date is null)
             and not exists (select 1 from audit_stops d
                              where d.shift_id = u.shift_id and (d.machine_id = u.unit_id or d.machine_id is null)
                                and d.span && tstzrange(g.slot, g.slot + interval '1 hour'))
             and not exists (select 1 from hour_comments c
                              where c.shift_id = u.shift_id and c.excavator_id = u.unit_id and c.hour_slot = g.slot
                                and c.end_date is null)
             and not exists (select 1 from site_breaks b
                              cross join lateral (select g.slot at time zone sh.timezone as t) lt
                              where b.site_id = sh.site_id and b.end_date is null
                                and b.days & (1 << (extract(isodow from lt.t)::integer - 1)) <> 0
                                and b.start_minute < extract(hour from lt.t) * 60 + extract(minute from lt.t) + 60
                                and b.start_minute + b.minutes > extract(hour from lt.t) * 60 + extract(minute from lt.t))) q
    join audit_shifts sh on sh.id = q.shift_id
    join machines m on m.id = q.unit_id
   group by sh.site_id, sh.id, sh.shift_date, sh.shift_type, q.unit_id, m.fleet_no

  union all
  -- Captures a device filed after the server refused them, by shift and
  -- filer. Serious: captures that never reached the record.
  select 'refused_capture', sh.site_id, sh.id, sh.shift_date, sh.shift_type, min(r.refused_at),
         coalesce(r.filed_by::text, 'unknown'), 'serious',
         jsonb_build_object(
           'by', qrd.audit_person(r.filed_by),
           'records', (select jsonb_object_agg(k.kind, k.n) from (
                         select qrd.refusal_kind(x, qrd.refusal_is_edit(x)) as kind, count(*) as n
                           from refused_captures x
                          where x.shift_id = sh.id and x.filed_by is not distinct from r.filed_by
                            and x.org_id = sh.org_id
                          group by 1 order by 1) k),
           'rows', count(*),
           -- The server saw a write when it refused it, however long the
           -- device took to file it.
           'first', qrd.audit_utc(min(r.refused_at)),
           'logged_first', qrd.audit_utc(min(coalesce(qrd.try_instant(r.payload ->> 'captured_at'), r.refused_at))),
           'logged_last', qrd.audit_utc(max(coalesce(qrd.try_instant(r.payload ->> 'captured_at'), r.refused_at))),
           'approved_at', qrd.audit_utc(sh.approved_at),
           'approved_by', qrd.audit_person(sh.approver),
           'closed_at', qrd.audit_utc(sh.closed_at),
           'closed_by', qrd.audit_person(sh.closer),
           'error', (array_agg(r.error order by r.refused_at desc, r.id) filter (where r.error is not null))[1],
           'restore_error', (array_agg(r.restore_error order by r.refused_at desc, r.id)
                               filter (where r.restore_error is not null))[1],
           'restored', count(r.restored_at),
           'hours', coalesce(to_jsonb(array_agg(distinct qrd.audit_utc(qrd.try_instant(r.payload ->> 'hour_slot')))
                               filter (where qrd.try_instant(r.payload ->> 'hour_slot') is not null)), '[]'),
           'materials', coalesce((select to_jsonb(array_agg(distinct mt.name)) from refused_captures x
                                    join materials mt on mt.id = qrd.try_uuid(x.payload ->> 'material_id')
                                   where x.shift_id = sh.id and x.filed_by is not distinct from r.filed_by
                                     and x.org_id = sh.org_id), '[]'),
           'diggers', coalesce((select to_jsonb(array_agg(distinct mc.fleet_no)) from refused_captures x
                                  join machines mc on mc.id = qrd.try_uuid(x.payload ->> 'excavator_id')
                                 where x.shift_id = sh.id and x.filed_by is not distinct from r.filed_by
                                   and x.org_id = sh.org_id), '[]'),
           'trucks', coalesce((select to_jsonb(array_agg(distinct mc.fleet_no)) from refused_captures x
                                 join machines mc on mc.id = qrd.try_uuid(x.payload ->> 'truck_id')
                                where x.shift_id = sh.id and x.filed_by is not distinct from r.filed_by
                                  and x.org_id = sh.org_id), '[]'),
           'ids', coalesce(to_jsonb(array_agg(r.id::text order by r.refused_at, r.id)
                                      filter (where r.restored_at is null)), '[]'),
           'all_ids', to_jsonb(array_agg(r.id::text order by r.refused_at, r.id)))
    from refused_captures r join audit_shifts sh on sh.id = r.shift_id and sh.org_id = r.org_id
   group by sh.site_id, sh.id, sh.org_id, sh.shift_date, sh.shift_type, sh.approved_at, sh.closed_at, sh.approver,
            sh.closer, r.filed_by

  union all
  -- Captures added, changed or removed by a request once the shift was
  -- approved, by person and table. Serious: the approval no longer covers
  -- the figures.
  select 'after_approval', sh.site_id, sh.id, sh.shift_date, sh.shift_type, min(l.at),
         coalesce(l.by_user::text, 'unknown') || ':' || l.table_name, 'serious',
         jsonb_build_object(
           'by', qrd.audit_person(l.by_user),
           'record', case l.table_name when 'production_transactions' then 'loads'
                                       when 'logsheet_lines' then 'logsheet lines'
                                       when 'machine_meter_readings' then 'meter readings'
                                       when 'downtime' then 'stops'
                                       when 'hour_comments' then 'hour comments'
                                       when 'machine_shift_duties' then 'machine duties'
                                       when 'diesel_movements' then 'diesel fills'
                                       when 'diesel_sheets' then 'diesel sheets'
                                       else replace(l.table_name, '_', ' ') end,
           'added', count(*) filter (where l.op = 'INSERT'),
           'changed', count(*) filter (where l.op = 'UPDATE' and not (l.old_values ->> 'end_date' is null
                                                                      and l.new_values ->> 'end_date' is not null)),
           'removed', count(*) filter (where l.op = 'DELETE' or (l.op = 'UPDATE' and l.old_values ->> 'end_date' is null
                                                               and l.new_values ->> 'end_date' is not null)),
           'approved', qrd.audit_utc(sh.approved_at),
           'approved_by', qrd.audit_person(sh.approver))
    from qrd.change_log l join audit_shifts sh on sh.id = l.shift_id
   where sh.approved_at is not null and l.at > sh.approved_at and l.table_name not in ('shifts', 'production_plan')
   group by sh.site_id, sh.id, sh.shift_date, sh.shift_type, sh.approved_at, sh.approver, l.by_user, l.table_name

  union all
  -- A shift approved by its tally clerk or by someone who captured its loads.
  -- Serious: capture and approval are two people's.
  select 'self_approved', sh.site_id, sh.id, sh.shift_date, sh.shift_type, sh.approved_at, a.who::text, 'serious',
         jsonb_build_object('by', qrd.audit_person(a.who), 'clerk', a.who = sh.tally_clerk_id,
                            'loads_captured', a.loads)
    from audit_shifts sh
    cross join lateral (select sh.approver as who,
                               (select count(*) from production_transactions t
                                 where t.shift_id = sh.id and t.captured_by = sh.approver and t.kind = 'load'
                                   and t.end_date is null) as loads) a
   where sh.approved_at is not null and a.who is not null
     and (a.who is not distinct from sh.tally_clerk_id or a.loads > 0)

  union all
  -- Approved a day or more after the shift ended, or still waiting a day on.
  -- Minor: late, worth a look.
  select 'late_approval', sh.site_id, sh.id, sh.shift_date, sh.shift_type, coalesce(sh.approved_at, sh.ends_at),
         'shift', 'minor',
         jsonb_build_object('approved', qrd.audit_utc(sh.approved_at),
                            'hours', round((extract(epoch from coalesce(sh.approved_at, p_now) - sh.ends_at) / 3600.0)::numeric, 1))
    from audit_shifts sh
   where sh.ends_at <= p_now and coalesce(sh.approved_at, p_now) - sh.ends_at >= interval '1 day'

  union all
  -- Loads captured more than two hours after their hour ended, by capturer.
  -- Minor: written from memory, worth a look.
  select 'backfilled', sh.site_id, sh.id, sh.shift_date, sh.shift_type, max(t.captured_at), t.captured_by::text, 'minor',
         jsonb_build_object('by', qrd.audit_person(t.captured_by), 'rows', count(*), 'loads', sum(t.loads),
                            'latest_hours', round((max(extract(epoch from t.captured_at - t.hour_slot)) / 3600.0 - 1)::numeric, 1))
    from production_transactions t join audit_shifts sh on sh.id = t.shift_id
   where t.kind = 'load' and t.end_date is null and t.captured_at > t.hour_slot + interval '3 hours'
   group by sh.site_id, sh.id, sh.shift_date, sh.shift_type, t.captured_by

  union all
  -- Corrections (of loads, of meter readings) whose reasons say little: any
  -- under ten characters, or one reason five times or more. Minor: worth a
  -- look.
  select 'weak_reason', sh.site_id, sh.id, sh.shift_date, sh.shift_type, max(c.at), c.who::text, 'minor',
         jsonb_build_object('by', qrd.audit_person(c.who), 'rows', count(*),
                            'short', count(*) filter (where length(btrim(coalesce(c.reason, ''))) < 10),
                            'reason', (select x.reason from (
                                         select t.reason from production_transactions t
                                          where t.shift_id = sh.id and t.captured_by = c.who
                                            and t.kind in ('correction', 'reversal')
                                         union all
                                         select r.reason from machine_meter_readings r
                                          where r.shift_id = sh.id and r.captured_by = c.who and r.supersedes is not null) x
                                        group by x.reason order by count(*) desc, x.reason limit 1),
                            'repeats', max(c.same))
    from (select y.*, count(*) over (partition by y.shift_id, y.who, y.reason) as same
            from (select t.shift_id, t.captured_by as who, t.reason, t.captured_at as at
                    from production_transactions t join audit_shifts s on s.id = t.shift_id
                   where t.kind in ('correction', 'reversal')
                  union all
                  select r.shift_id, r.captured_by, r.reason, r.captured_at
                    from machine_meter_readings r join audit_shifts s on s.id = r.shift_id
                   where r.supersedes is not null) y) c
    join audit_shifts sh on sh.id = c.shift_id
   group by sh.id, sh.site_id, sh.shift_date, sh.shift_type, c.who
  having count(*) filter (where length(btrim(coalesce(c.reason, ''))) < 10) > 0 or max(c.same) >= 5

  union all
  -- A meter reading written over by another. Minor: a correction, worth a
  -- look.
  select 'reading_replaced', sh.site_id, sh.id, sh.shift_date, sh.shift_type, r.captured_at, r.id::text, 'minor',
         jsonb_build_object('machine', m.fleet_no, 'kind', o.kind, 'by', qrd.audit_person(r.captured_by),
                            'reason', r.reason, 'was', o.reading, 'now', r.reading)
    from machine_meter_readings r
    join machine_meter_readings o on o.id = r.supersedes
    join audit_shifts sh on sh.id = r.shift_id
    join machines m on m.id = r.machine_id

  union all
  -- A day's plan changed or removed by a request once the day had begun.
  -- Minor: worth a look.
  select 'plan_changed_late', p.site_id, null::uuid, p.plan_day, null::text, p.at,
         p.row_id || '@' || qrd.audit_utc(p.at), 'minor',
         jsonb_build_object('material', mt.name, 'by', qrd.audit_person(p.by_user), 'plan_day', p.plan_day::text,
                            'removed', p.op = 'DELETE', 'was', (p.old_values ->> 'planned_bcm')::float8,
                            'now', (p.new_values ->> 'planned_bcm')::float8)
    from (select l.*, (l.old_values ->> 'plan_date')::date as plan_day from qrd.change_log l
           where l.table_name = 'production_plan' and l.op in ('UPDATE', 'DELETE') and l.site_id = any(p_sites)
             and (l.op = 'DELETE' or l.old_values -> 'planned_bcm' is distinct from l.new_values -> 'planned_bcm')) p
    join sites st on st.id = p.site_id
    left join materials mt on mt.id = (p.old_values ->> 'material_id')::uuid
   where p.plan_day between p_from and p_to
     and p.at >= (p.plan_day + make_interval(hours => st.day_start_hour)) at time zone coalesce(st.timezone, 'UTC')

  -- factor_restated: a machine factor's restatement of reported BCM keeps no
  -- record here yet, so the check finds nothing.

  union all
  -- The litres a tank sheet's pump meter moved against the issues written
  -- on it (transfers are pumped off the meter; deliveries come in). Serious:
  -- the meter and the sheet cannot both be right.
  select 'pump_mismatch', sh.site_id, sh.id, sh.shift_date, sh.shift_type, coalesce(ds.dip_at, sh.ends_at), ds.id::text,
         'serious',
         jsonb_build_object('sheet', coalesce(ds.ref_no, 'No. ' || ds.requisition_no),
                            'pumped', ds.pump_close - ds.pump_open, 'recorded', f.litres,
                            'difference', f.litres - (ds.pump_close - ds.pump_open))
    from diesel_sheets ds
    join audit_shifts sh on sh.id = ds.shift_id
    cross join lateral (select coalesce(sum(m.litres), 0) as litres from diesel_movements m
                         where m.sheet_id = ds.id and m.kind = 'issue' and m.end_date is null) f
   where ds.tank_id is not null and ds.pump_open is not null and ds.pump_close is not null
     and abs(f.litres - (ds.pump_close - ds.pump_open)) > 1

  union all
  -- A tank's dip against its book: the dip before, plus deliveries into
  -- it, less what its sheets issued and transferred in between. Off by more
  -- than 2% of the tank (200 L at least) it is worth a look; a dip above
  -- what the tank holds cannot be.
  select 'tank_dip', sh.site_id, sh.id, sh.shift_date, sh.shift_type, k.dip_at, k.id::text,
         case when k.dip_l > k.capacity_l then 'serious' else 'minor' end,
         jsonb_build_object('tank', k.code, 'dip', k.dip_l, 'book', k.book, 'difference', k.dip_l - k.book,
                            'capacity', k.capacity_l, 'over_capacity', coalesce(k.dip_l > k.capacity_l, false))
    from (select d.*, d.previous_dip
                 + coalesce((select sum(m.litres) from diesel_movements m
                              where m.to_tank_id = d.tank_id and m.kind = 'delivery' and m.end_date is null
                                and m.issued_at > d.previous_at and m.issued_at <= d.dip_at), 0)
                 - coalesce((select sum(m.litres) from diesel_movements m join diesel_sheets o on o.id = m.sheet_id
                              where o.tank_id = d.tank_id and m.kind in ('issue', 'transfer') and m.end_date is null
                                and m.issued_at > d.previous_at and m.issued_at <= d.dip_at), 0) as book
            from (select s.id, s.shift_id, s.tank_id, s.dip_l, s.dip_at, t.code, t.capacity_l,
                         lag(s.dip_l) over w as previous_dip, lag(s.dip_at) over w as previous_at
                    from diesel_sheets s join diesel_tanks t on t.id = s.tank_id
                   where s.site_id = any(p_sites) and s.dip_l is not null and s.dip_at is not null
                  window w as (partition by s.tank_id order by s.dip_at)) d
           where d.previous_dip is not null) k
    join audit_shifts sh on sh.id = k.shift_id
   where abs(k.dip_l - k.book) > greatest(0.02 * coalesce(k.capacity_l, 0), 200) or k.dip_l > k.capacity_l

  union all
  -- A machine that carried loads in more hours than its meter ran. A loaded
  -- hour may be part of one, at either end of a spell of work: the meter's
  -- hours rounded up and one more are allowed. Serious: the loads and the
  -- meter cannot both be true.
  select 'hours_vs_loads', sh.site_id, sh.id, sh.shift_date, sh.shift_type, coalesce(h.closing_read_at, sh.ends_at),
         x.machine_id::text, 'serious',
         jsonb_build_object('machine', m.fleet_no, 'loaded_hours', x.hours, 'metered', h.hours_worked)
    from (select y.shift_id, y.machine_id, count(distinct y.hour_slot) as hours
            from (select l.shift_id, l.excavator_id as machine_id, l.hour_slot from audit_loads l
                  union all
                  select l.shift_id, l.truck_id, l.hour_slot from audit_loads l) y
           group by 1, 2) x
    join audit_meters h on h.shift_id = x.shift_id and h.machine_id = x.machine_id
    join audit_shifts sh on sh.id = x.shift_id
    join machines m on m.id = x.machine_id
   where h.hours_worked is not null and x.hours > ceil(h.hours_worked) + 1;
end $$;
revoke execute on function qrd.audit_rows(uuid[], date, date, timestamptz) from public, authenticated;
