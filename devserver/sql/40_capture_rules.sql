-- What the server refuses of a request whatever its rights: captures into a
-- signed shift, a sign-off without the right, a person rewriting who they
-- are, and rows that point into another organisation. The server's own
-- statements (loading, fixtures, procedures that run as their owner) are not
-- requests and are let through.

-- The status of a shift, whoever may read it.
create or replace function qrd.shift_status(p_shift uuid) returns text
language sql stable security definer set search_path = public, pg_temp as $$
  select s.status from shifts s where s.id = p_shift
$$;

-- A shift sent up for approval takes captures from approvers at its site
-- only; an approved or closed one from nobody. Where a signed shift still
-- takes a change: a missing closing reading by a capturer while the shift
-- waits for approval; notes, duties and stops corrected by an approver; and
-- an open stop resumed.
create or replace function qrd.refuse_capture_into_signed_shift() returns trigger
language plpgsql as $$
declare
  shifts uuid[] := '{}';
  shift uuid;
  status text;
  site uuid;
  fresh jsonb;
  kept jsonb;
begin
  if not qrd.is_request() then
    return coalesce(new, old);
  end if;
  if tg_op <> 'DELETE' then
    fresh := to_jsonb(new);
    shifts := shifts || new.shift_id;
  end if;
  if tg_op <> 'INSERT' then
    kept := to_jsonb(old);
    shifts := shifts || old.shift_id;
  end if;
  site := coalesce(fresh, kept) ->> 'site_id';
  foreach shift in array shifts loop
    continue when shift is null;
    status := qrd.shift_status(shift);
    continue when status is null or status in ('open', 'in_progress');
    if qrd.can('logsheet.approve', site) then
      continue when status = 'pending_approval'
                 or tg_table_name in ('hour_comments', 'machine_shift_duties', 'downtime');
    end if;
    if tg_table_name = 'machine_meter_readings' and tg_op = 'INSERT' and status = 'pending_approval' then
      continue when fresh ->> 'kind' = 'closing' and fresh ->> 'supersedes' is null;
    end if;
    if tg_table_name = 'downtime' and tg_op = 'UPDATE' and kept ->> 'resumed_at' is null then
      continue when (fresh - array['resumed_at', 'resumed_by', 'resolution', 'updated_at'])
                  = (kept - array['resumed_at', 'resumed_by', 'resolution', 'updated_at']);
    end if;
    raise exception 'This shift is signed; nothing more can be captured into it.' using errcode = '42501';
  end loop;
  return coalesce(new, old);
end $$;

do $$
declare t text;
begin
  foreach t in array array['logsheet_lines', 'production_transactions', 'machine_meter_readings', 'rollovers',
                           'hour_comments', 'machine_shift_duties', 'downtime'] loop
    execute format('create trigger refuse_capture_into_signed_shift before insert or update or delete on %I '
                   'for each row execute function qrd.refuse_capture_into_signed_shift()', t);
  end loop;
end $$;

-- Signing a shift off (approved or closed) needs logsheet.approve at its
-- site, and so does any change to a shift already sent up or signed.
create or replace function qrd.guard_shift_sign_off() returns trigger
language plpgsql as $$
begin
  if qrd.is_request()
     and ((new.status in ('approved', 'closed') and new.status is distinct from old.status)
       or (old.status in ('pending_approval', 'approved', 'closed')
           and (to_jsonb(new) - 'updated_at') is distinct from (to_jsonb(old) - 'updated_at'))) then
    perform qrd.must('{logsheet.approve}', old.site_id);
  end if;
  return new;
end $$;
create trigger guard_shift_sign_off before update on shifts
  for each row execute function qrd.guard_shift_sign_off();

-- A shift is opened in progress or open, never straight into a signed state.
-- An upsert of a shift that exists is a change, not an opening: the insert
-- trigger fires for it too, and the update rules above judge it.
create or replace function qrd.guard_shift_opening() returns trigger
language plpgsql as $$
begin
  if qrd.is_request() and new.status not in ('open', 'in_progress') and qrd.shift_status(new.id) is null then
    perform qrd.must('{logsheet.approve}', new.site_id);
  end if;
  return new;
end $$;
create trigger guard_shift_opening before insert on shifts
  for each row execute function qrd.guard_shift_opening();

-- Signing a diesel sheet needs logsheet.approve at its site.
create or replace function qrd.guard_diesel_signature() returns trigger
language plpgsql as $$
begin
  if not qrd.is_request() or (new.signed_by is null and new.signed_at is null) then
    return new;
  end if;
  if tg_op = 'UPDATE' then
    if new.signed_by is not distinct from old.signed_by and new.signed_at is not distinct from old.signed_at then
      return new;
    end if;
  end if;
  perform qrd.must('{logsheet.approve}', new.site_id);
  return new;
end $$;
create trigger guard_diesel_signature before insert or update on diesel_sheets
  for each row execute function qrd.guard_diesel_signature();

-- Who a person is stays as the server recorded it: no request moves a
-- person to another organisation or rewrites their e-mail address (the
-- sign-in service holds it), and no one changes their own status or sets
-- their own must-change-password mark. Clearing the mark is theirs: the
-- program clears it once they have chosen a new password. Another person's
-- status is changed by a user-manager of the same organisation (the update
-- policy).
create or replace function qrd.guard_person() returns trigger
language plpgsql as $$
begin
  if not qrd.is_request() then
    return new;
  end if;
  if new.id is distinct from old.id or new.org_id is distinct from old.org_id then
    raise exception 'Not allowed: a person''s organisation is not changed here.' using errcode = '42501';
  end if;
  if new.email is distinct from old.email then
    raise exception 'Not allowed: an e-mail address is changed through the sign-in service.' using errcode = '42501';
  end if;
  if old.id = auth.uid() and (new.status is distinct from old.status
                              or (new.must_change_password and not old.must_change_password)) then
    raise exception 'Not allowed: no one changes their own status.' using errcode = '42501';
  end if;
  return new;
end $$;
create trigger guard_person before update on users
  for each row execute function qrd.guard_person();

-- The organisation of a row a column points at, whoever may read it.
create or replace function qrd.org_of(p_table text, p_id uuid) returns uuid
language plpgsql stable security definer set search_path = public, pg_temp as $$
declare
  org uuid;
begin
  execute format('select org_id from %I where id = $1', p_table) into org using p_id;
  return org;
end $$;

-- The columns that point at rows of an organisation, and their tables.
create or replace function qrd.reference_tables() returns jsonb
language sql immutable as $$
  select '{"site_id": "sites", "default_site_id": "sites", "shift_id": "shifts", "machine_id": "machines",
           "excavator_id": "machines", "truck_id": "machines", "to_machine_id": "machines",
           "bowser_id": "machines", "end_machine_id": "machines", "line_id": "logsheet_lines",
           "sheet_id": "diesel_sheets", "tank_id": "diesel_tanks", "to_tank_id": "diesel_tanks",
           "material_id": "materials", "duty_id": "duties", "operator_id": "operators",
           "supersedes": "machine_meter_readings", "user_id": "users", "tally_clerk_id": "users",
           "supervisor_id": "users"}'::jsonb
$$;

-- A request's row may point only at rows of its own organisation (the row's
-- org_id; for rows without one, the shift's or the caller's).
create or replace function qrd.refuse_foreign_references() returns trigger
language plpgsql as $$
declare
  row_json jsonb := to_jsonb(new);
  own uuid;
  ref record;
  other uuid;
begin
  if not qrd.is_request() then
    return new;
  end if;
  own := coalesce(nullif(row_json ->> 'org_id', '')::uuid,
                  qrd.org_of('shifts', nullif(row_json ->> 'shift_id', '')::uuid), qrd.org_id());
  for ref in select r.key, r.value from jsonb_each_text(qrd.reference_tables()) r
              where row_json ? r.key and row_json ->> r.key is not null loop
    other := qrd.org_of(ref.value, (row_json ->> ref.key)::uuid);
    if other is not null and other is distinct from own then
      raise exception 'Not allowed: % names a row of another organisation.', ref.key using errcode = '42501';
    end if;
  end loop;
  return new;
end $$;

do $$
declare t text;
begin
  for t in select distinct c.table_name from information_schema.columns c
             join information_schema.tables tb on tb.table_schema = c.table_schema and tb.table_name = c.table_name
            where c.table_schema = 'public' and tb.table_type = 'BASE TABLE'
              and c.column_name in (select jsonb_object_keys(qrd.reference_tables()))
              and c.table_name not in ('devices', 'notification_mutes')
  loop
    execute format('create trigger refuse_foreign_references before insert or update on %I '
                   'for each row execute function qrd.refuse_foreign_references()', t);
  end loop;
end $$;
