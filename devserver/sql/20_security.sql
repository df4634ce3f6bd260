-- Who may touch what. A signed-out request runs as anon, which holds no
-- rights on any table (so it is refused); a signed-in one runs as
-- authenticated, limited to the rows of its own organisation.

create or replace function qrd.user_in_my_org(p_user uuid) returns boolean
language sql stable security definer set search_path = public, pg_temp as $$
  select exists (select 1 from users u where u.id = p_user and u.org_id = qrd.org_id())
$$;

grant select, insert, update, delete on all tables in schema public to authenticated;
grant usage on all sequences in schema public to authenticated;
revoke insert, update, delete on orgs, roles, role_permissions, release_notes, devices from authenticated;
revoke insert, delete on users from authenticated;
revoke update, delete on refused_captures from authenticated;

alter default privileges in schema public revoke execute on functions from public;
alter default privileges in schema public grant execute on functions to authenticated;

-- Every table whose rows carry their organisation.
do $$
declare t text;
begin
  foreach t in array array['sites', 'site_breaks', 'site_factors', 'materials', 'shifts',
    'truck_class_factors', 'machines', 'machine_factors', 'operators', 'duties',
    'machine_shift_duties', 'machine_meter_readings', 'diesel_tanks', 'diesel_sheets',
    'diesel_movements', 'logsheet_lines', 'production_transactions', 'production_plan',
    'production_plan_target', 'rollovers', 'hour_comments', 'downtime', 'refused_captures',
    'audit_notes', 'invites', 'notifications']
  loop
    execute format('alter table %I enable row level security', t);
    execute format('create policy own_org on %I using (org_id = qrd.org_id()) '
                   'with check (org_id = qrd.org_id())', t);
  end loop;
end $$;

alter table orgs enable row level security;
create policy own_org on orgs for select using (id = qrd.org_id());

alter table users enable row level security;
create policy own_org on users using (id = auth.uid() or org_id = qrd.org_id())
  with check (id = auth.uid() or org_id = qrd.org_id());

alter table devices enable row level security;
create policy own_devices on devices for select using (user_id = auth.uid());

alter table roles enable row level security;
create policy readable on roles for select using (true);
alter table role_permissions enable row level security;
create policy readable on role_permissions for select using (true);
alter table release_notes enable row level security;
create policy readable on release_notes for select using (true);

do $$
declare t text;
begin
  foreach t in array array['user_roles', 'user_permissions', 'user_sites'] loop
    execute format('alter table %I enable row level security', t);
    execute format('create policy own_org on %I using (qrd.user_in_my_org(user_id)) '
                   'with check (qrd.user_in_my_org(user_id))', t);
  end loop;
end $$;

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

alter table shift_assignments enable row level security;
create policy own_org on shift_assignments
  using (exists (select 1 from shifts s where s.id = shift_id))
  with check (exists (select 1 from shifts s where s.id = shift_id));
