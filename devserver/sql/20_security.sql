-- Who may touch what. A signed-out request runs as anon, which holds no
-- rights on any table (so it is refused); a signed-in one runs as
-- authenticated and reads the rows of its own organisation. Writes follow the
-- permission codes the caller holds at the row's site (qrd.can); a write the
-- caller may not make answers 42501 with a sentence naming the right and the
-- site (qrd.must). A delete the rules forbid deletes nothing.

create or replace function qrd.user_in_my_org(p_user uuid) returns boolean
language sql stable security definer set search_path = public, pg_temp as $$
  select exists (select 1 from users u where u.id = p_user and u.org_id = (select qrd.org_id()))
$$;

-- Whether the statement runs for a request (as anon or authenticated) rather
-- than for the server itself (loading, fixtures, procedures that run as
-- their owner). A procedure that writes a row on a person's behalf (the
-- restore of refused captures) sets qrd.as_request for its statement, so the
-- rules a request's row meets judge that row too.
create or replace function qrd.is_request() returns boolean
language sql stable as $$
  select current_user in ('authenticated', 'anon') or coalesce(current_setting('qrd.as_request', true), '') = 'on'
$$;

-- Whether a person of an organisation holds a permission at a site: through
-- a role granted at that site, through an organisation-wide role (which holds
-- at every site of the organisation), or through a personal grant at that
-- site. With no site only an organisation-wide role counts. A site of another
-- organisation, or an account that is not active, holds nothing.
create or replace function qrd.user_can(p_user uuid, p_org uuid, p_permission text, p_site uuid default null)
returns boolean language plpgsql stable security definer set search_path = public, pg_temp as $$
begin
  -- In plpgsql, so the statement's plan is kept for the session: a function in
  -- plain SQL is planned afresh each time a rule or trigger calls it, which
  -- cost a large insert about 2 ms a row.
  return exists (
    select 1 from users u
     where u.id = p_user and u.status = 'active' and u.org_id = p_org
       and (p_site is null or exists (select 1 from sites s where s.id = p_site and s.org_id = u.org_id))
       and (exists (select 1 from user_roles ur
                      join roles r on r.code = ur.role_code
                      join role_permissions rp on rp.role_code = ur.role_code
                     where ur.user_id = u.id and rp.permission_code = p_permission
                       and (ur.site_id = p_site or (ur.site_id is null and r.scope = 'org')))
         or (p_site is not null and exists (select 1 from user_permissions up
                     where up.user_id = u.id and up.site_id = p_site and up.permission_code = p_permission))));
end $$;

-- Whether the caller holds a permission at a site (in the organisation its
-- token names).
create or replace function qrd.can(p_permission text, p_site uuid default null) returns boolean
language plpgsql stable as $$
begin
  return qrd.user_can(auth.uid(), qrd.org_id(), p_permission, p_site);
end $$;

-- Whether the caller holds any of the permissions at the site.
create or replace function qrd.can_any(p_permissions text[], p_site uuid default null) returns boolean
language sql stable as $$
  select exists (select 1 from unnest(p_permissions) p where qrd.can(p, p_site))
$$;

-- How a site is named in a refusal: its code within the caller's
-- organisation, never another organisation's.
create or replace function qrd.site_words(p_site uuid) returns text
language sql stable security definer set search_path = public, pg_temp as $$
  select case when p_site is null then 'across the organisation'
              else coalesce((select 'at ' || s.code from sites s where s.id = p_site and s.org_id = (select qrd.org_id())),
                            'at that site') end
$$;

-- Whether a site exists, in any organisation.
create or replace function qrd.site_exists(p_site uuid) returns boolean
language sql stable security definer set search_path = public, pg_temp as $$
  select exists (select 1 from sites s where s.id = p_site)
$$;

-- True when the caller holds one of the permissions at the site; otherwise
-- the refusal: "Not allowed: this needs logsheet.capture at NPIT." A site
-- that does not exist is left to the row's foreign key to refuse.
create or replace function qrd.must(p_permissions text[], p_site uuid default null) returns boolean
language plpgsql stable as $$
declare
  n integer := cardinality(p_permissions);
begin
  if qrd.can_any(p_permissions, p_site) or (p_site is not null and not qrd.site_exists(p_site)) then
    return true;
  end if;
  raise exception 'Not allowed: this needs % %.',
    case when n = 1 then p_permissions[1]
         else array_to_string(p_permissions[1:n - 1], ', ') || ' or ' || p_permissions[n] end,
    qrd.site_words(p_site)
    using errcode = '42501';
end $$;

-- The site of a machine or shift, for rows that carry no site of their own.
create or replace function qrd.site_of(p_table text, p_id uuid) returns uuid
language plpgsql stable security definer set search_path = public, pg_temp as $$
declare
  site uuid;
begin
  if p_table not in ('machines', 'shifts') then
    raise exception 'qrd.site_of knows machines and shifts, not %.', p_table;
  end if;
  execute format('select site_id from %I where id = $1', p_table) into site using p_id;
  return site;
end $$;

grant select, insert, update, delete on all tables in schema public to authenticated;
grant usage on all sequences in schema public to authenticated;
revoke insert, update, delete on orgs, roles, role_permissions, release_notes, devices from authenticated;
revoke insert, delete on users from authenticated;
revoke update, delete on refused_captures from authenticated;

-- Rows that carry their organisation and site: read within the organisation;
-- written with one of `p_insert` (a new row) or `p_change` (a change or a
-- delete) at the row's site. A row moved to another site needs the right at
-- both (trigger qrd.check_site_move).
create or replace function qrd.guard_by_site(p_table text, p_insert text[], p_change text[]) returns void
language plpgsql as $$
begin
  execute format('alter table %I enable row level security', p_table);
  execute format('create policy org_read on %I for select using (org_id = (select qrd.org_id()))', p_table);
  if p_insert is not null then
    execute format('create policy site_insert on %I for insert '
                   'with check (org_id = (select qrd.org_id()) and qrd.must(%L, site_id))', p_table, p_insert);
  end if;
  execute format('create policy site_update on %I for update using (org_id = (select qrd.org_id())) '
                 'with check (org_id = (select qrd.org_id()) and qrd.must(%L, site_id))', p_table, p_change);
  execute format('create policy site_delete on %I for delete '
                 'using (org_id = (select qrd.org_id()) and qrd.can_any(%L, site_id))', p_table, p_change);
  execute format('create trigger check_site_move before update of site_id on %I for each row '
                 'execute function qrd.check_site_move(%L)', p_table, p_change::text);
end $$;

create or replace function qrd.check_site_move() returns trigger
language plpgsql as $$
begin
  if qrd.is_request() and new.site_id is distinct from old.site_id then
    perform qrd.must(tg_argv[0]::text[], old.site_id);
  end if;
  return new;
end $$;

-- Captures: a new load, stood hour, reading, push, note, duty, stop or fill
-- needs logsheet.capture; a correction of one (a correction or reversal row,
-- a reading that supersedes another, any change or delete) logsheet.capture
-- or logsheet.correct.
select qrd.guard_by_site(t, '{logsheet.capture}', '{logsheet.capture,logsheet.correct}')
  from unnest(array['logsheet_lines', 'rollovers', 'hour_comments', 'machine_shift_duties', 'downtime',
                    'diesel_movements']) t;
select qrd.guard_by_site(t, null, '{logsheet.capture,logsheet.correct}')
  from unnest(array['production_transactions', 'machine_meter_readings']) t;
create policy site_insert on production_transactions for insert
  with check (org_id = (select qrd.org_id()) and qrd.must(case when kind in ('correction', 'reversal')
    then '{logsheet.capture,logsheet.correct}'::text[] else '{logsheet.capture}'::text[] end, site_id));
create policy site_insert on machine_meter_readings for insert
  with check (org_id = (select qrd.org_id()) and qrd.must(case when supersedes is not null
    then '{logsheet.capture,logsheet.correct}'::text[] else '{logsheet.capture}'::text[] end, site_id));
-- A diesel sheet's header is also kept by an approver (who signs it; the
-- signature itself needs logsheet.approve, trigger in 40_capture_rules.sql).
select qrd.guard_by_site('diesel_sheets', '{logsheet.capture}', '{logsheet.capture,logsheet.approve}');

-- Shifts: opening one needs shift.open; working it (sending it up included)
-- logsheet.capture, and signing it logsheet.approve (trigger in
-- 40_capture_rules.sql).
select qrd.guard_by_site('shifts', '{shift.open}', '{logsheet.capture,logsheet.approve,shift.open}');
drop policy site_delete on shifts;
create policy site_delete on shifts for delete
  using (org_id = (select qrd.org_id()) and qrd.can('logsheet.approve', site_id));

-- The plan: the day plan is filed from the logsheet too, by whoever captures
-- there; the month's targets by planners.
select qrd.guard_by_site('production_plan', '{plan.manage,site.manage,logsheet.capture}',
                         '{plan.manage,site.manage,logsheet.capture}');
select qrd.guard_by_site('production_plan_target', '{plan.manage,site.manage}', '{plan.manage,site.manage}');

-- Set-up of a site.
select qrd.guard_by_site('site_factors', '{site.manage}', '{site.manage}');
select qrd.guard_by_site(t, '{masterdata.manage,site.manage}', '{masterdata.manage,site.manage}')
  from unnest(array['site_breaks', 'duties']) t;
select qrd.guard_by_site(t, '{masterdata.manage}', '{masterdata.manage}')
  from unnest(array['materials', 'truck_class_factors', 'machines', 'diesel_tanks']) t;
-- Operators are also added from the logsheet, when a meter is read.
select qrd.guard_by_site('operators', '{masterdata.manage,logsheet.capture}', '{masterdata.manage,logsheet.capture}');

-- People: an invitation needs user.invite or user.manage where it grants; the
-- audit notes audit.read.
select qrd.guard_by_site('invites', '{user.invite,user.manage}', '{user.invite,user.manage}');
select qrd.guard_by_site('audit_notes', '{audit.read}', '{audit.read}');

-- A site is its own site; a new one needs site.manage across the organisation.
alter table sites enable row level security;
create policy org_read on sites for select using (org_id = (select qrd.org_id()));
create policy site_insert on sites for insert with check (org_id = (select qrd.org_id()) and qrd.must('{site.manage}', null));
create policy site_update on sites for update using (org_id = (select qrd.org_id()))
  with check (org_id = (select qrd.org_id()) and qrd.must('{site.manage}', id));
create policy site_delete on sites for delete using (org_id = (select qrd.org_id()) and qrd.can('site.manage', id));

-- A machine factor is kept at its machine's site.
alter table machine_factors enable row level security;
create policy org_read on machine_factors for select using (org_id = (select qrd.org_id()));
create policy site_insert on machine_factors for insert
  with check (org_id = (select qrd.org_id()) and qrd.must('{masterdata.manage}', qrd.site_of('machines', machine_id)));
create policy site_update on machine_factors for update using (org_id = (select qrd.org_id()))
  with check (org_id = (select qrd.org_id()) and qrd.must('{masterdata.manage}', qrd.site_of('machines', machine_id)));
create policy site_delete on machine_factors for delete
  using (org_id = (select qrd.org_id()) and qrd.can('masterdata.manage', qrd.site_of('machines', machine_id)));

-- Rows the organisation keeps without a site right: the refused writes a
-- device files, and notifications (below).
do $$
declare t text;
begin
  foreach t in array array['refused_captures', 'notifications'] loop
    execute format('alter table %I enable row level security', t);
    execute format('create policy own_org on %I using (org_id = (select qrd.org_id())) '
                   'with check (org_id = (select qrd.org_id()))', t);
  end loop;
end $$;

alter table orgs enable row level security;
create policy own_org on orgs for select using (id = qrd.org_id());

-- The most senior (lowest) rank a person holds; 32767 for none.
create or replace function qrd.best_rank(p_user uuid) returns integer
language sql stable security definer set search_path = public, pg_temp as $$
  select coalesce(min(r.rank), 32767) from user_roles ur join roles r on r.code = ur.role_code
   where ur.user_id = p_user
$$;

-- A person reads their own row and their organisation's; changes their own
-- (not who they are: trigger in 40_capture_rules.sql) or, with user.manage,
-- another's of the same organisation who does not outrank them. A change to
-- someone else of the organisation without that right, or to someone more
-- senior, is refused (42501) rather than quietly matching no row, so the
-- caller hears that nothing changed.
alter table users enable row level security;
create policy own_org on users for select using (id = auth.uid() or org_id = (select qrd.org_id()));
create policy manage on users for update
  using (id = auth.uid() or org_id = (select qrd.org_id()))
  with check (id = auth.uid() or (org_id = (select qrd.org_id()) and qrd.must('{user.manage}', null)
                                  and qrd.best_rank(id) >= qrd.best_rank(auth.uid())));

alter table devices enable row level security;
create policy own_devices on devices for select using (user_id = auth.uid());

alter table roles enable row level security;
create policy readable on roles for select using (true);
alter table role_permissions enable row level security;
create policy readable on role_permissions for select using (true);
alter table release_notes enable row level security;
create policy readable on release_notes for select using (true);

-- The rank of a role; 999 for one that is not defined.
create or replace function qrd.role_rank(p_role text) returns integer
language sql stable as $$ select coalesce((select r.rank from roles r where r.code = p_role), 999) $$;

-- Who may give a person a role, a permission or a posting at a site: a
-- user-manager there, never to themselves, giving a role no more senior than
-- their own or a permission they hold there, to someone who does not outrank
-- them.
create or replace function qrd.may_grant(p_user uuid, p_site uuid, p_role text, p_permission text)
returns boolean language plpgsql stable as $$
begin
  if p_user = auth.uid() then
    raise exception 'Not allowed: no one changes their own roles, permissions or sites.' using errcode = '42501';
  end if;
  perform qrd.must('{user.manage}', p_site);
  if qrd.best_rank(p_user) < qrd.best_rank(auth.uid())
     or (p_role is not null and qrd.role_rank(p_role) < qrd.best_rank(auth.uid()))
     or (p_permission is not null and not qrd.can(p_permission, p_site)) then
    raise exception 'Not allowed: you can only give out what you hold at that site, to someone who does not outrank you.'
      using errcode = '42501';
  end if;
  return true;
end $$;

-- Who may take a role, permission or posting away (a refused delete deletes
-- nothing): the same, without a refusal's sentence.
create or replace function qrd.may_revoke(p_user uuid, p_site uuid, p_role text default null) returns boolean
language sql stable as $$
  select p_user is distinct from auth.uid() and qrd.can('user.manage', p_site)
     and qrd.best_rank(p_user) >= qrd.best_rank(auth.uid())
     and (p_role is null or qrd.role_rank(p_role) >= qrd.best_rank(auth.uid()))
$$;

-- Why an inviter may not make an invitation, or null when they may: it needs
-- user.invite or user.manage at its site (across the organisation for one
-- without a site) and names no role more senior than the inviter's own; an
-- address that is already a person's may only be given what the inviter may
-- grant that person (someone of the organisation, not the inviter, who does
-- not outrank them). Asked when the invitation is written, and again when it
-- is accepted, with the inviter's rights of that moment.
create or replace function qrd.invite_refusal(p_inviter uuid, p_org uuid, p_email text, p_role text, p_site uuid)
returns text language plpgsql stable security definer set search_path = public, pg_temp as $$
declare
  inviter_rank integer := qrd.best_rank(p_inviter);
  invitee record;
begin
  if not (qrd.user_can(p_inviter, p_org, 'user.invite', p_site) or qrd.user_can(p_inviter, p_org, 'user.manage', p_site)) then
    return format('Not allowed: this needs user.invite or user.manage %s.', qrd.site_words(p_site));
  end if;
  if qrd.role_rank(p_role) < inviter_rank then
    return 'Not allowed: an invitation names no role more senior than the inviter''s own.';
  end if;
  select a.id, u.org_id into invitee from auth.users a left join users u on u.id = a.id
   where lower(a.email) = lower(btrim(p_email));
  if invitee.id is not null and (invitee.id = p_inviter or invitee.org_id <> p_org
                                 or qrd.best_rank(invitee.id) < inviter_rank) then
    return 'Not allowed: you can only invite someone you may give that role to.';
  end if;
  return null;
end $$;

-- An invitation is written by its inviter: a request's row names the caller
-- as the one who invited, whatever it says.
create or replace function qrd.guard_invitation() returns trigger
language plpgsql as $$
declare
  why text;
begin
  if not qrd.is_request() then
    return new;
  end if;
  new.invited_by := auth.uid();
  why := qrd.invite_refusal(new.invited_by, new.org_id, new.email, new.role_code, new.site_id);
  if why is not null then
    raise exception '%', why using errcode = '42501';
  end if;
  return new;
end $$;
create trigger guard_invitation before insert or update on invites
  for each row execute function qrd.guard_invitation();

-- A role or a personal grant is given by its caller: a request's row names
-- the caller as the one who granted it, whatever it says, so no device puts
-- a grant in another person's name.
create or replace function qrd.stamp_granted_by() returns trigger
language plpgsql as $$
begin
  if qrd.is_request() then
    new.granted_by := auth.uid();
  end if;
  return new;
end $$;
create trigger stamp_granted_by before insert or update on user_roles
  for each row execute function qrd.stamp_granted_by();
create trigger stamp_granted_by before insert or update on user_permissions
  for each row execute function qrd.stamp_granted_by();

alter table user_roles enable row level security;
create policy own_org on user_roles for select using (qrd.user_in_my_org(user_id));
create policy grant_role on user_roles for insert
  with check (qrd.user_in_my_org(user_id) and qrd.may_grant(user_id, site_id, role_code, null));
create policy change_role on user_roles for update
  using (qrd.user_in_my_org(user_id) and qrd.may_revoke(user_id, site_id, role_code))
  with check (qrd.user_in_my_org(user_id) and qrd.may_grant(user_id, site_id, role_code, null));
create policy revoke_role on user_roles for delete
  using (qrd.user_in_my_org(user_id) and qrd.may_revoke(user_id, site_id, role_code));

alter table user_permissions enable row level security;
create policy own_org on user_permissions for select using (qrd.user_in_my_org(user_id));
create policy grant_permission on user_permissions for insert
  with check (qrd.user_in_my_org(user_id) and qrd.may_grant(user_id, site_id, null, permission_code));
create policy change_permission on user_permissions for update
  using (qrd.user_in_my_org(user_id) and qrd.may_revoke(user_id, site_id))
  with check (qrd.user_in_my_org(user_id) and qrd.may_grant(user_id, site_id, null, permission_code));
create policy revoke_permission on user_permissions for delete
  using (qrd.user_in_my_org(user_id) and qrd.may_revoke(user_id, site_id));

alter table user_sites enable row level security;
create policy own_org on user_sites for select using (qrd.user_in_my_org(user_id));
create policy post on user_sites for insert
  with check (qrd.user_in_my_org(user_id) and qrd.may_grant(user_id, site_id, null, null));
create policy change_post on user_sites for update using (qrd.user_in_my_org(user_id) and qrd.may_revoke(user_id, site_id))
  with check (qrd.user_in_my_org(user_id) and qrd.may_grant(user_id, site_id, null, null));
create policy unpost on user_sites for delete using (qrd.user_in_my_org(user_id) and qrd.may_revoke(user_id, site_id));

-- Notifications are the addressee's alone (the organisation policy above
-- still applies: policies of one command are combined with "or", so the
-- addressee rule is added as a restrictive one).
create policy addressee_read on notifications as restrictive for select using (user_id = auth.uid());
create policy addressee_update on notifications as restrictive for update using (user_id = auth.uid());
create policy addressee_delete on notifications as restrictive for delete using (user_id = auth.uid());
create policy addressee_insert on notifications as restrictive for insert
  with check (qrd.user_in_my_org(user_id));

alter table notification_mutes enable row level security;
create policy own_mutes on notification_mutes using (user_id = auth.uid()) with check (user_id = auth.uid());

-- Who works a shift is set by whoever may open or sign it, and only with
-- people of the shift's organisation.
alter table shift_assignments enable row level security;
create policy own_org on shift_assignments for select
  using (exists (select 1 from shifts s where s.id = shift_id));
create policy assign on shift_assignments for insert
  with check (exists (select 1 from shifts s where s.id = shift_id) and qrd.user_in_my_org(user_id)
              and qrd.must('{shift.open,logsheet.approve}', qrd.site_of('shifts', shift_id)));
create policy reassign on shift_assignments for update
  using (exists (select 1 from shifts s where s.id = shift_id))
  with check (exists (select 1 from shifts s where s.id = shift_id) and qrd.user_in_my_org(user_id)
              and qrd.must('{shift.open,logsheet.approve}', qrd.site_of('shifts', shift_id)));
create policy unassign on shift_assignments for delete
  using (exists (select 1 from shifts s where s.id = shift_id)
         and qrd.can_any('{shift.open,logsheet.approve}', qrd.site_of('shifts', shift_id)));

drop function qrd.guard_by_site(text, text[], text[]);
