-- Where a request's row may point. Every reference stays within the row's
-- organisation; a capture row's references (its shift, line, sheet, machines,
-- material, tank, duty, operator, the reading it supersedes) also stay at
-- the row's own site, so a load filed at North Pit never counts a South Pit
-- truck. qrd.row_references lists each table's references once, and one
-- trigger function judges every table from it.

create table qrd.row_references (
  table_name text not null,
  column_name text not null,
  target text not null,      -- the table pointed at
  noun text not null,        -- how a refusal names what is pointed at
  at_site boolean not null,  -- must be at the row's own site (when both have one)
  primary key (table_name, column_name)
);
grant select on qrd.row_references to authenticated;

-- The rows that are captured at a site, with everything they point at.
with columns(column_name, target, noun) as (values
  ('site_id', 'sites', 'site'), ('default_site_id', 'sites', 'site'), ('shift_id', 'shifts', 'shift'),
  ('machine_id', 'machines', 'machine'), ('excavator_id', 'machines', 'loading unit'),
  ('truck_id', 'machines', 'truck'), ('to_machine_id', 'machines', 'machine'), ('bowser_id', 'machines', 'bowser'),
  ('end_machine_id', 'machines', 'machine'), ('line_id', 'logsheet_lines', 'line'),
  ('sheet_id', 'diesel_sheets', 'diesel sheet'), ('tank_id', 'diesel_tanks', 'tank'),
  ('to_tank_id', 'diesel_tanks', 'tank'), ('material_id', 'materials', 'material'), ('duty_id', 'duties', 'duty'),
  ('operator_id', 'operators', 'operator'), ('supersedes', 'machine_meter_readings', 'reading it supersedes'),
  ('user_id', 'users', 'person'), ('tally_clerk_id', 'users', 'person'), ('supervisor_id', 'users', 'person')
), captures(table_name) as (values
  ('logsheet_lines'), ('production_transactions'), ('machine_meter_readings'), ('rollovers'), ('hour_comments'),
  ('machine_shift_duties'), ('downtime'), ('diesel_sheets'), ('diesel_movements'), ('production_plan'),
  ('production_plan_target')
)
insert into qrd.row_references (table_name, column_name, target, noun, at_site)
select c.table_name, c.column_name, m.target, m.noun,
       c.table_name in (select table_name from captures) and m.target not in ('sites', 'users')
  from information_schema.columns c
  join information_schema.tables tb on tb.table_schema = c.table_schema and tb.table_name = c.table_name
  join columns m on m.column_name = c.column_name
 where c.table_schema = 'public' and tb.table_type = 'BASE TABLE'
   and c.table_name not in ('devices', 'notification_mutes');

-- The organisation and site of a row pointed at, whoever may read it (a
-- site is its own site; a person has none).
create or replace function qrd.owner_of(p_table text, p_id uuid, out org uuid, out site uuid)
language plpgsql stable security definer set search_path = public, pg_temp as $$
begin
  execute format('select org_id, %s from %I where id = $1',
                 case p_table when 'sites' then 'id' when 'users' then 'null::uuid' else 'site_id' end, p_table)
    into org, site using p_id;
end $$;

-- A site's code as a refusal names it: only within the caller's organisation.
create or replace function qrd.site_code(p_site uuid) returns text
language sql stable security definer set search_path = public, pg_temp as $$
  select coalesce((select s.code from sites s where s.id = p_site and s.org_id = qrd.org_id()), 'another site')
$$;

-- Refuses a request's row that points outside its organisation, or a
-- capture row that points at another site's row: "Not allowed: the shift
-- belongs to SPIT, not NPIT." A row without an organisation of its own takes
-- its shift's, else the caller's. An update is judged on the references it
-- changes, and on all of them when the row moves to another organisation,
-- site or shift. A row pointed at that does not exist is left to the foreign
-- key.
create or replace function qrd.check_references() returns trigger
language plpgsql as $$
declare
  fresh jsonb := to_jsonb(new);
  kept jsonb := case when tg_op = 'UPDATE' then to_jsonb(old) end;
  own_org uuid;
  own_site uuid := nullif(fresh ->> 'site_id', '')::uuid;
  moved boolean;
  ref record;
  pointed record;
  value uuid;
begin
  if not qrd.is_request() then
    return new;
  end if;
  own_org := coalesce(nullif(fresh ->> 'org_id', '')::uuid,
                      (qrd.owner_of('shifts', nullif(fresh ->> 'shift_id', '')::uuid)).org, qrd.org_id());
  moved := kept is null or kept -> 'org_id' is distinct from fresh -> 'org_id'
           or kept -> 'site_id' is distinct from fresh -> 'site_id'
           or kept -> 'shift_id' is distinct from fresh -> 'shift_id';
  -- The row's own site first: a site of another organisation is refused as
  -- such, before any site code is named.
  for ref in select r.column_name, r.target, r.noun, r.at_site from qrd.row_references r
              where r.table_name = tg_table_name order by r.column_name <> 'site_id', r.column_name loop
    value := nullif(fresh ->> ref.column_name, '')::uuid;
    continue when value is null or (not moved and kept -> ref.column_name = fresh -> ref.column_name);
    select * into pointed from qrd.owner_of(ref.target, value);
    continue when pointed.org is null;
    if pointed.org <> own_org then
      raise exception 'Not allowed: % names a row of another organisation.', ref.column_name using errcode = '42501';
    end if;
    if ref.at_site and own_site is not null and pointed.site is not null and pointed.site <> own_site then
      raise exception 'Not allowed: the % belongs to %, not %.', ref.noun, qrd.site_code(pointed.site),
        qrd.site_code(own_site) using errcode = '42501';
    end if;
  end loop;
  return new;
end $$;

do $$
declare t text;
begin
  for t in select distinct table_name from qrd.row_references loop
    execute format('create trigger check_references before insert or update on %I '
                   'for each row execute function qrd.check_references()', t);
  end loop;
end $$;
