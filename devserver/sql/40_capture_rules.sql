-- What the server refuses of a request whatever its rights: captures into a
-- signed shift or onto a signed diesel sheet, a sign-off without the right,
-- deleting a capture, a person rewriting who they are. The server's own
-- statements (loading, fixtures, procedures that run as their owner) are not
-- requests and are let through. Where a row may point is 41_references.sql.

-- The status of a shift, whoever may read it.
create or replace function qrd.shift_status(p_shift uuid) returns text
language sql stable security definer set search_path = public, pg_temp as $$
  select s.status from shifts s where s.id = p_shift
$$;

-- Whether a machine has a live closing reading on a shift: one that no later
-- reading supersedes.
create or replace function qrd.has_live_closing(p_shift uuid, p_machine uuid) returns boolean
language sql stable security definer set search_path = public, pg_temp as $$
  select exists (select 1 from machine_meter_readings r
                  where r.shift_id = p_shift and r.machine_id = p_machine and r.kind = 'closing'
                    and not exists (select 1 from machine_meter_readings s where s.supersedes = r.id))
$$;

-- Whether a request's insert names a row that is there already: an upsert
-- (insert ... on conflict) of it is a change of that row, which the update
-- rules judge when the conflict turns the insert into an update (with the
-- row as it was and as it would become); a plain insert of it fails on its
-- key, and one that ignores duplicates writes nothing.
create or replace function qrd.row_exists(p_table text, p_id uuid) returns boolean
language plpgsql stable security definer set search_path = public, pg_temp as $$
declare
  found boolean;
begin
  execute format('select exists (select 1 from %I t where t.id = $1)', p_table) into found using p_id;
  return found;
end $$;

-- Whether a change changes nothing but the columns named (updated_at always
-- left aside): the same row sent again, as a retried write sends it, is no
-- change at all.
create or replace function qrd.same_but(p_fresh jsonb, p_kept jsonb, p_columns text[] default '{}') returns boolean
language sql immutable as $$
  select (p_fresh - p_columns - 'updated_at') = (p_kept - p_columns - 'updated_at')
$$;

-- A shift sent up for approval takes captures from approvers at its site
-- only; an approved or closed one from nobody. Where a signed shift still
-- takes a change: a missing closing reading by a capturer while the shift
-- waits for approval (a machine that has a live one already needs an
-- approver for another), and the end reading of a push; notes, duties and
-- stops corrected by an approver; an open stop resumed; and diesel filed on
-- a shift that waits for approval (the diesel page files on the shift before
-- the running one). A row sent again unchanged is no capture.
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
  if tg_op = 'INSERT' and qrd.row_exists(tg_table_name, new.id) then
    return new;
  end if;
  if tg_op <> 'DELETE' then
    fresh := to_jsonb(new);
    shifts := shifts || new.shift_id;
  end if;
  if tg_op <> 'INSERT' then
    kept := to_jsonb(old);
    shifts := shifts || old.shift_id;
  end if;
  if fresh is not null and kept is not null and qrd.same_but(fresh, kept) then
    return new;
  end if;
  site := coalesce(fresh, kept) ->> 'site_id';
  foreach shift in array shifts loop
    continue when shift is null;
    status := qrd.shift_status(shift);
    continue when status is null or status in ('open', 'in_progress');
    continue when status = 'pending_approval' and tg_table_name = 'diesel_movements';
    if qrd.can('logsheet.approve', site) then
      continue when status = 'pending_approval'
                 or tg_table_name in ('hour_comments', 'machine_shift_duties', 'downtime');
    end if;
    if tg_table_name = 'machine_meter_readings' and tg_op = 'INSERT' and status = 'pending_approval' then
      continue when fresh ->> 'kind' = 'closing' and fresh ->> 'supersedes' is null
                and not qrd.has_live_closing(shift, (fresh ->> 'machine_id')::uuid);
    end if;
    if tg_table_name = 'rollovers' and tg_op = 'UPDATE' and status = 'pending_approval' then
      continue when qrd.same_but(fresh, kept, '{closing_hours}');
    end if;
    if tg_table_name = 'downtime' and tg_op = 'UPDATE' and kept ->> 'resumed_at' is null then
      continue when qrd.same_but(fresh, kept, '{resumed_at,resumed_by,resolution}');
    end if;
    raise exception 'This shift is signed; nothing more can be captured into it.' using errcode = '42501';
  end loop;
  return coalesce(new, old);
end $$;

do $$
declare t text;
begin
  foreach t in array array['logsheet_lines', 'production_transactions', 'machine_meter_readings', 'rollovers',
                           'hour_comments', 'machine_shift_duties', 'downtime', 'diesel_movements'] loop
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

-- Signing a diesel sheet needs logsheet.approve at its site. A signed sheet
-- takes no change from anyone, its signature included ("Signed. The header is
-- locked."); the same row sent again is no change and passes.
create or replace function qrd.guard_diesel_sheet() returns trigger
language plpgsql as $$
begin
  if not qrd.is_request() or (tg_op = 'INSERT' and qrd.row_exists('diesel_sheets', new.id)) then
    return new;
  end if;
  if tg_op = 'UPDATE' then
    if qrd.same_but(to_jsonb(new), to_jsonb(old)) then
      return new;
    end if;
    if old.signed_at is not null or old.signed_by is not null then
      raise exception 'Signed. The header is locked.' using errcode = '42501';
    end if;
    if new.signed_by is not distinct from old.signed_by and new.signed_at is not distinct from old.signed_at then
      return new;
    end if;
  end if;
  if new.signed_by is not null or new.signed_at is not null then
    perform qrd.must('{logsheet.approve}', new.site_id);
  end if;
  return new;
end $$;
create trigger guard_diesel_sheet before insert or update on diesel_sheets
  for each row execute function qrd.guard_diesel_sheet();

-- Whether a diesel sheet is signed, whoever may read it.
create or replace function qrd.sheet_signed(p_sheet uuid) returns boolean
language sql stable security definer set search_path = public, pg_temp as $$
  select exists (select 1 from diesel_sheets s where s.id = p_sheet and (s.signed_at is not null or s.signed_by is not null))
$$;

-- The fills of a signed sheet are its record: none is added, changed, voided
-- or moved onto or off it (the same row sent again passes).
create or replace function qrd.refuse_fill_on_signed_sheet() returns trigger
language plpgsql as $$
begin
  if not qrd.is_request() or (tg_op = 'INSERT' and qrd.row_exists('diesel_movements', new.id)) then
    return new;
  end if;
  if tg_op = 'UPDATE' and qrd.same_but(to_jsonb(new), to_jsonb(old)) then
    return new;
  end if;
  if qrd.sheet_signed(new.sheet_id) or (tg_op = 'UPDATE' and qrd.sheet_signed(old.sheet_id)) then
    raise exception 'Not allowed: the diesel sheet is signed; its fills are not changed and it takes no new one.'
      using errcode = '42501';
  end if;
  return new;
end $$;
create trigger refuse_fill_on_signed_sheet before insert or update on diesel_movements
  for each row execute function qrd.refuse_fill_on_signed_sheet();

-- Captures are never deleted: they are voided or ended with an end date and
-- a reason, and a meter reading is corrected by a newer one that supersedes
-- it. A request's delete of one is refused, whatever it would have matched.
-- (A rollover is the exception: the logsheet removes one by deleting its row.)
create or replace function qrd.refuse_capture_delete() returns trigger
language plpgsql as $$
begin
  if qrd.is_request() then
    raise exception 'Not allowed: % are never deleted; %.', tg_argv[0], tg_argv[1] using errcode = '42501';
  end if;
  return null;
end $$;

do $$
declare c record;
begin
  for c in select * from (values
      ('production_transactions', 'loads', 'a load is voided with an end date and a reason'),
      ('logsheet_lines', 'logsheet lines', 'a line is ended with an end date and a reason'),
      ('machine_meter_readings', 'meter readings', 'a correction is a new reading that supersedes the old one'),
      ('downtime', 'stops', 'a stop is voided with an end date and a reason'),
      ('diesel_movements', 'diesel fills', 'a fill is voided with an end date and a reason'),
      ('hour_comments', 'hour comments', 'a comment is ended with an end date and a reason'),
      ('machine_shift_duties', 'machine duties', 'a duty is ended with an end date and a reason')) t(tab, what, how)
  loop
    execute format('create trigger refuse_capture_delete before delete on %I '
                   'for each statement execute function qrd.refuse_capture_delete(%L, %L)', c.tab, c.what, c.how);
  end loop;
end $$;

-- Who a person is stays as the server recorded it: no request moves a
-- person to another organisation or rewrites their e-mail address (the
-- sign-in service holds it), and no one changes their own status or sets
-- their own must-change-password mark. Clearing the mark is theirs: the
-- program clears it once they have chosen a new password. Another person's
-- status is changed by a user-manager of the same organisation (the update
-- policy). A person's default site is one where they are posted or hold a
-- right.
create or replace function qrd.works_at(p_user uuid, p_site uuid) returns boolean
language sql stable security definer set search_path = public, pg_temp as $$
  select exists (select 1 from user_sites us where us.user_id = p_user and us.site_id = p_site)
      or exists (select 1 from user_roles ur join roles r on r.code = ur.role_code
                  where ur.user_id = p_user
                    and (ur.site_id = p_site
                         or (ur.site_id is null and r.scope = 'org'
                             and exists (select 1 from users u join sites s on s.org_id = u.org_id
                                          where u.id = p_user and s.id = p_site))))
      or exists (select 1 from user_permissions up where up.user_id = p_user and up.site_id = p_site)
$$;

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
  if new.default_site_id is distinct from old.default_site_id and new.default_site_id is not null
     and not qrd.works_at(new.id, new.default_site_id) then
    raise exception 'Not allowed: a default site is one where the person is posted or holds a right, and % is not.',
      qrd.site_code(new.default_site_id) using errcode = '42501';
  end if;
  return new;
end $$;
create trigger guard_person before update on users
  for each row execute function qrd.guard_person();
