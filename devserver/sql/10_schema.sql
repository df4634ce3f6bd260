-- The tables and views the program reads and writes. Stored enumerations are
-- text with a check of their value names; instants are timestamptz, calendar
-- dates are date.

create table orgs (
  id uuid primary key default gen_random_uuid(),
  code text not null unique,
  name text not null,
  updated_at timestamptz default now()
);

create table sites (
  id uuid primary key default gen_random_uuid(),
  org_id uuid not null references orgs(id),
  code text not null,
  name text not null,
  timezone text,
  day_start_hour integer not null default 6,
  shift_hours integer not null default 12,
  active boolean not null default true,
  charge_whole_pit_stops boolean default true,
  plan_coal_unit text check (plan_coal_unit in ('tonnes', 'bcm')),
  plan_recovery text check (plan_recovery in ('keep', 'respread')),
  updated_at timestamptz default now(),
  constraint sites_org_code_key unique (org_id, code)
);

create table users (
  id uuid primary key references auth.users(id) on delete cascade,
  email text not null,
  full_name text,
  first_name text,
  middle_name text,
  last_name text,
  date_of_birth date,
  employee_no text,
  phone text,
  org_id uuid references orgs(id),
  default_site_id uuid references sites(id),
  status text not null default 'active'
    check (status in ('invited', 'active', 'suspended', 'disabled')),
  must_change_password boolean not null default false,
  last_seen_at timestamptz,
  updated_at timestamptz default now()
);

create table devices (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references users(id) on delete cascade,
  device_uuid text not null,
  platform text not null default 'unknown'
    check (platform in ('android', 'ios', 'windows', 'macos', 'linux', 'web', 'unknown')),
  name text,
  model text,
  manufacturer text,
  os_version text,
  app_version text,
  last_seen_at timestamptz,
  revoked_at timestamptz,
  updated_at timestamptz default now(),
  constraint devices_user_device_key unique (user_id, device_uuid)
);

-- The sign-in each device was registered under, for the server only (no
-- request reaches the qrd schema): signing the device out ends it.
create table qrd.device_sessions (
  device_id uuid primary key references devices(id) on delete cascade,
  session_id uuid not null
);

create table roles (
  code text primary key,
  name text not null,
  description text,
  scope text not null check (scope in ('org', 'site')),
  rank integer not null
);

create table role_permissions (
  id uuid primary key default gen_random_uuid(),
  role_code text not null references roles(code) on delete cascade,
  permission_code text not null,
  constraint role_permissions_role_permission_key unique (role_code, permission_code)
);

create table user_roles (
  id uuid primary key default gen_random_uuid(),
  org_id uuid references orgs(id),
  user_id uuid not null references users(id) on delete cascade,
  role_code text not null references roles(code),
  site_id uuid references sites(id),
  granted_at timestamptz default now(),
  granted_by uuid references users(id),
  constraint user_roles_user_role_site_key unique nulls not distinct (user_id, role_code, site_id)
);

create table user_permissions (
  id uuid primary key default gen_random_uuid(),
  org_id uuid references orgs(id),
  user_id uuid not null references users(id) on delete cascade,
  site_id uuid not null references sites(id),
  permission_code text not null,
  granted_at timestamptz default now(),
  granted_by uuid references users(id),
  constraint user_permissions_user_site_permission_key unique (user_id, site_id, permission_code)
);

create table user_sites (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references users(id) on delete cascade,
  site_id uuid not null references sites(id),
  crew text check (crew in ('A', 'B', 'C')),
  is_primary boolean not null default false,
  created_at timestamptz default now(),
  updated_at timestamptz default now(),
  constraint user_sites_user_site_key unique (user_id, site_id)
);

create table invites (
  id uuid primary key default gen_random_uuid(),
  org_id uuid not null references orgs(id),
  email text not null,
  role_code text not null references roles(code),
  site_id uuid references sites(id),
  invited_by uuid references users(id),
  created_at timestamptz not null default now(),
  accepted_at timestamptz
);

create table release_notes (
  id uuid primary key default gen_random_uuid(),
  version text not null unique,
  title text not null,
  body_md text not null,
  published_at timestamptz,
  mandatory boolean not null default false,
  created_at timestamptz default now(),
  updated_at timestamptz default now()
);

create table site_breaks (
  id uuid primary key default gen_random_uuid(),
  org_id uuid not null references orgs(id),
  site_id uuid not null references sites(id),
  start_minute integer not null check (start_minute between 0 and 1439),
  minutes integer not null check (minutes > 0),
  days integer not null,
  end_date timestamptz,
  end_reason text,
  created_at timestamptz default now(),
  updated_at timestamptz default now()
);
create unique index site_breaks_in_force_key on site_breaks (site_id, start_minute, days)
  where end_date is null;

create table site_factors (
  id uuid primary key default gen_random_uuid(),
  org_id uuid not null references orgs(id),
  site_id uuid not null references sites(id),
  period date not null,
  bcm_per_hour double precision,
  scheduled_hours double precision not null,
  fatigue_hours double precision not null,
  other_loss_hours double precision not null,
  productive_hours double precision
    generated always as (scheduled_hours - fatigue_hours - other_loss_hours) stored,
  coal_density double precision not null,
  rehandle_pct double precision,
  blast_gain_pct double precision,
  notes text,
  source text not null check (source in ('tracker', 'fleet', 'custom')),
  effective_from date,
  end_date date,
  end_reason text,
  updated_at timestamptz default now()
);
create unique index site_factors_site_start_key on site_factors (site_id, (coalesce(effective_from, period)));

create table materials (
  id uuid primary key default gen_random_uuid(),
  org_id uuid not null references orgs(id),
  site_id uuid references sites(id),
  name text not null,
  description text,
  kind text not null check (kind in ('coal', 'waste', 'rehandle')),
  default_factor double precision not null default 1,
  active boolean not null default true,
  sort_order integer not null default 0,
  created_at timestamptz default now(),
  updated_at timestamptz default now()
);
create unique index materials_site_name_key on materials
  (org_id, (coalesce(site_id, '00000000-0000-0000-0000-000000000000'::uuid)), (lower(btrim(name))));

create table shifts (
  id uuid primary key default gen_random_uuid(),
  org_id uuid not null references orgs(id),
  site_id uuid not null references sites(id),
  shift_date date not null,
  shift_type text not null check (shift_type in ('day', 'night')),
  crew text check (crew in ('A', 'B', 'C')),
  starts_at timestamptz not null,
  ends_at timestamptz not null,
  status text not null default 'open'
    check (status in ('open', 'in_progress', 'pending_approval', 'approved', 'closed')),
  tally_clerk_id uuid references users(id),
  supervisor_id uuid references users(id),
  weather text,
  notes text,
  opened_at timestamptz,
  closed_at timestamptz,
  approved_at timestamptz,
  created_at timestamptz default now(),
  updated_at timestamptz default now(),
  constraint shifts_site_date_type_key unique (site_id, shift_date, shift_type),
  check (ends_at > starts_at)
);

create table shift_assignments (
  id uuid primary key default gen_random_uuid(),
  shift_id uuid not null references shifts(id) on delete cascade,
  user_id uuid not null references users(id),
  role_code text,
  crew text check (crew in ('A', 'B', 'C')),
  notes text,
  created_at timestamptz default now(),
  constraint shift_assignments_shift_id_user_id_key unique (shift_id, user_id)
);

create table truck_class_factors (
  id uuid primary key default gen_random_uuid(),
  org_id uuid not null references orgs(id),
  site_id uuid not null references sites(id),
  machine_class text not null,
  material_kind text not null check (material_kind in ('coal', 'waste', 'rehandle')),
  factor double precision not null,
  notes text,
  created_at timestamptz default now(),
  updated_at timestamptz default now(),
  created_by uuid,
  updated_by uuid,
  constraint truck_class_factors_site_class_kind_key unique (site_id, machine_class, material_kind)
);

create table machines (
  id uuid primary key default gen_random_uuid(),
  org_id uuid not null references orgs(id),
  site_id uuid not null references sites(id),
  fleet_no text not null,
  class text not null check (class in ('excavator', 'adt', 'rdt', 'dozer', 'fel', 'grader', 'tlb',
    'water_truck', 'drill', 'rd', 'screen', 'crusher', 'diesel_bowser', 'diesel_truck', 'ldv',
    'other', 'lv', 'personnel_carrier', 'ambulance', 'mine_rescue', 'fire_tender',
    'service_truck', 'mobile_crane', 'lowbed', 'forklift', 'telehandler', 'roller', 'tipper')),
  make text,
  model text,
  bucket_size_m3 double precision,
  bucket_factor double precision,
  capacity_m3 double precision,
  load_factor double precision,
  bcm_method text not null default 'none'
    check (bcm_method in ('bucket_factor', 'truck_capacity', 'hourly_rate', 'none')),
  hourly_cube_rate double precision,
  contractor text,
  status text not null default 'available'
    check (status in ('available', 'in_use', 'standby', 'down', 'retired')),
  active boolean not null default true,
  year_built integer,
  serial_no text,
  engine_make text,
  engine_model text,
  registration_no text,
  tank_capacity_l double precision,
  speed_loaded_kmh double precision,
  speed_empty_kmh double precision,
  in_service_on date,
  hours_at_acquisition double precision,
  other_type text,
  identity_source text,
  source_ref text,
  notes text,
  created_at timestamptz default now(),
  updated_at timestamptz default now(),
  constraint machines_site_fleet_no_key unique (site_id, fleet_no)
);

create table machine_factors (
  id uuid primary key default gen_random_uuid(),
  org_id uuid not null references orgs(id),
  machine_id uuid not null references machines(id),
  material_id uuid,
  material_kind text check (material_kind in ('coal', 'waste', 'rehandle')),
  basis text not null check (basis in ('per_load', 'per_hour')),
  factor double precision not null,
  notes text,
  effective_from date,
  effective_to date,
  end_date timestamptz,
  end_reason text,
  created_at timestamptz default now(),
  updated_at timestamptz default now(),
  created_by uuid,
  updated_by uuid,
  check (effective_to is null or effective_from is null or effective_to >= effective_from)
);
-- One figure per machine, basis, material and days; dated figures of one
-- material may not cover the same day twice.
create unique index machine_factors_filed_key on machine_factors (machine_id, basis,
  (coalesce(material_id, '00000000-0000-0000-0000-000000000000'::uuid)),
  (coalesce(material_kind, '')),
  (coalesce(effective_from, '-infinity'::date)), (coalesce(effective_to, 'infinity'::date)))
  where end_date is null;
alter table machine_factors add constraint machine_factors_no_overlap exclude using gist (
  machine_id with =, basis with =,
  (coalesce(material_id, '00000000-0000-0000-0000-000000000000'::uuid)) with =,
  (coalesce(material_kind, '')) with =,
  (daterange(effective_from, effective_to, '[]')) with &&)
  where (end_date is null and effective_from is not null);

create table operators (
  id uuid primary key default gen_random_uuid(),
  org_id uuid not null references orgs(id),
  site_id uuid not null references sites(id),
  name text not null,
  active boolean not null default true,
  notes text,
  created_at timestamptz default now(),
  updated_at timestamptz default now()
);

create table duties (
  id uuid primary key default gen_random_uuid(),
  org_id uuid not null references orgs(id),
  site_id uuid not null references sites(id),
  name text not null,
  sort_order integer not null default 0,
  notes text,
  end_date timestamptz,
  end_reason text,
  created_at timestamptz default now(),
  updated_at timestamptz default now()
);

create table machine_shift_duties (
  id uuid primary key default gen_random_uuid(),
  org_id uuid not null references orgs(id),
  site_id uuid not null references sites(id),
  shift_id uuid not null references shifts(id),
  machine_id uuid not null references machines(id),
  duty_id uuid not null references duties(id),
  end_date timestamptz,
  end_reason text,
  created_at timestamptz default now(),
  updated_at timestamptz default now()
);

create table machine_meter_readings (
  id uuid primary key default gen_random_uuid(),
  org_id uuid not null references orgs(id),
  site_id uuid not null references sites(id),
  shift_id uuid not null references shifts(id),
  machine_id uuid not null references machines(id),
  kind text not null check (kind in ('opening', 'interim', 'closing')),
  reading double precision,
  source text not null check (source in ('typed', 'carried', 'not_read')),
  meter_break boolean not null default false,
  prior_meter_hours double precision,
  bcm_factor double precision,
  supersedes uuid references machine_meter_readings(id),
  reason text,
  operator_id uuid references operators(id),
  service text,
  read_at timestamptz not null,
  captured_by uuid not null,
  captured_at timestamptz not null,
  device_id uuid,
  created_at timestamptz default now(),
  updated_at timestamptz default now()
);
create index on machine_meter_readings (machine_id, read_at);
-- The shift-hours view reads a shift's readings and asks of each whether a
-- later one supersedes it.
create index on machine_meter_readings (shift_id);
create index on machine_meter_readings (supersedes);

create table diesel_tanks (
  id uuid primary key default gen_random_uuid(),
  org_id uuid not null references orgs(id),
  site_id uuid not null references sites(id),
  code text not null,
  name text not null,
  capacity_l double precision,
  end_date timestamptz,
  end_reason text,
  created_at timestamptz default now(),
  updated_at timestamptz default now()
);
create unique index diesel_tanks_site_code_key on diesel_tanks (site_id, code) where end_date is null;

create table diesel_sheets (
  id uuid primary key default gen_random_uuid(),
  org_id uuid not null references orgs(id),
  site_id uuid not null references sites(id),
  shift_id uuid not null references shifts(id),
  tank_id uuid references diesel_tanks(id),
  bowser_id uuid references machines(id),
  requisition_no bigint generated by default as identity,
  ref_no text,
  pump_open double precision,
  pump_close double precision,
  dip_l double precision,
  dip_at timestamptz,
  notes text,
  captured_by uuid not null,
  signed_by uuid,
  signed_at timestamptz,
  created_at timestamptz default now(),
  updated_at timestamptz default now()
);

create table diesel_movements (
  id uuid primary key default gen_random_uuid(),
  org_id uuid not null references orgs(id),
  site_id uuid not null references sites(id),
  shift_id uuid not null references shifts(id),
  sheet_id uuid not null references diesel_sheets(id),
  kind text not null check (kind in ('issue', 'transfer', 'delivery')),
  to_machine_id uuid references machines(id),
  to_tank_id uuid references diesel_tanks(id),
  supplier text,
  meter_before double precision,
  meter_after double precision,
  litres double precision not null,
  machine_reading double precision,
  driver_name text,
  driver_coy_no text,
  work_type text,
  issued_at timestamptz not null,
  captured_by uuid not null,
  captured_at timestamptz not null,
  device_id uuid,
  end_date timestamptz,
  end_reason text,
  created_at timestamptz default now(),
  updated_at timestamptz default now()
);

create table logsheet_lines (
  id uuid primary key default gen_random_uuid(),
  org_id uuid not null references orgs(id),
  site_id uuid not null references sites(id),
  shift_id uuid not null references shifts(id),
  hour_slot timestamptz not null,
  excavator_id uuid not null references machines(id),
  truck_id uuid not null references machines(id),
  material_id uuid not null references materials(id),
  block text,
  factor double precision not null,
  created_by uuid,
  end_date timestamptz,
  end_reason text,
  end_machine_id uuid,
  created_at timestamptz default now(),
  updated_at timestamptz default now()
);
create index on logsheet_lines (shift_id, hour_slot);

create table production_transactions (
  id uuid primary key default gen_random_uuid(),
  org_id uuid not null references orgs(id),
  site_id uuid not null references sites(id),
  shift_id uuid not null references shifts(id),
  line_id uuid not null references logsheet_lines(id),
  hour_slot timestamptz not null,
  excavator_id uuid not null references machines(id),
  truck_id uuid not null references machines(id),
  material_id uuid not null references materials(id),
  kind text not null check (kind in ('load', 'reversal', 'correction', 'stood')),
  load_number integer,
  loads integer not null,
  factor double precision not null,
  bcm double precision,
  reason text,
  captured_by uuid not null,
  captured_at timestamptz not null,
  device_id uuid,
  end_date timestamptz,
  end_reason text,
  created_at timestamptz default now()
);
create index on production_transactions (shift_id, hour_slot);
create index on production_transactions (line_id);

create table production_plan (
  id uuid primary key default gen_random_uuid(),
  org_id uuid not null references orgs(id),
  site_id uuid not null references sites(id),
  material_id uuid not null references materials(id),
  plan_date date not null,
  planned_bcm double precision not null,
  shift_scope text not null default 'both' check (shift_scope in ('both', 'day', 'night')),
  notes text,
  constraint production_plan_site_material_day_key unique (site_id, material_id, plan_date, shift_scope)
);

create table production_plan_target (
  id uuid primary key default gen_random_uuid(),
  org_id uuid not null references orgs(id),
  site_id uuid not null references sites(id),
  month date not null,
  material_id uuid not null references materials(id),
  target_bcm double precision,
  notes text,
  constraint production_plan_target_site_month_material_key unique (site_id, month, material_id)
);

create table rollovers (
  id uuid primary key default gen_random_uuid(),
  org_id uuid not null references orgs(id),
  site_id uuid not null references sites(id),
  shift_id uuid not null references shifts(id),
  machine_id uuid not null references machines(id),
  opening_hours double precision not null,
  closing_hours double precision,
  bcm_factor double precision not null,
  block text,
  notes text,
  captured_by uuid not null,
  captured_at timestamptz not null,
  device_id uuid,
  created_at timestamptz default now(),
  updated_at timestamptz default now()
);

create table hour_comments (
  id uuid primary key default gen_random_uuid(),
  org_id uuid not null references orgs(id),
  site_id uuid not null references sites(id),
  shift_id uuid not null references shifts(id),
  excavator_id uuid not null references machines(id),
  hour_slot timestamptz not null,
  comment text not null,
  captured_by uuid not null,
  captured_at timestamptz not null,
  device_id uuid,
  end_date timestamptz,
  end_reason text,
  created_at timestamptz default now(),
  updated_at timestamptz default now()
);

create table downtime (
  id uuid primary key default gen_random_uuid(),
  org_id uuid not null references orgs(id),
  site_id uuid not null references sites(id),
  shift_id uuid not null references shifts(id),
  machine_id uuid references machines(id),
  category text not null check (category in ('engineering', 'diesel_filling', 'production',
    'meeting', 'relocation', 'late_start_up', 'blasting', 'weather', 'dust')),
  description text not null,
  attended_by text,
  comments text,
  stopped_at timestamptz not null,
  resumed_at timestamptz,
  captured_by uuid not null,
  captured_at timestamptz not null,
  device_id uuid,
  resumed_by uuid,
  resolution text,
  end_date timestamptz,
  end_reason text,
  created_at timestamptz default now(),
  updated_at timestamptz default now(),
  check (resumed_at is null or resumed_at >= stopped_at)
);

create table notifications (
  id uuid primary key default gen_random_uuid(),
  org_id uuid references orgs(id),
  user_id uuid not null references users(id) on delete cascade,
  kind text not null,
  title text not null,
  body text not null default '',
  link jsonb not null default '{}'::jsonb,
  urgent boolean not null default false,
  created_at timestamptz not null default now(),
  read_at timestamptz,
  resolved_at timestamptz
);
create index on notifications (user_id, created_at desc);

create table notification_mutes (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references users(id) on delete cascade,
  kind text not null,
  created_at timestamptz not null default now(),
  constraint notification_mutes_user_kind_key unique (user_id, kind)
);

create table refused_captures (
  id uuid primary key default gen_random_uuid(),
  org_id uuid not null references orgs(id),
  site_id uuid references sites(id),
  shift_id uuid,
  table_name text not null,
  row_id text,
  method text not null,
  status integer,
  error text,
  payload jsonb not null default '{}'::jsonb,
  refused_at timestamptz not null default now(),
  filed_by uuid,
  filed_at timestamptz not null default now(),
  restored_at timestamptz
);

create table audit_notes (
  id uuid primary key default gen_random_uuid(),
  org_id uuid not null references orgs(id),
  site_id uuid references sites(id),
  finding_key text not null,
  note text not null,
  created_by uuid default auth.uid(),
  updated_at timestamptz default now(),
  constraint audit_notes_org_finding_key unique (org_id, finding_key)
);

-- The newest reading of each machine's hour meter (superseded ones left out).
create view v_machine_last_reading with (security_invoker = true) as
  select distinct on (r.machine_id)
         r.machine_id, r.site_id, r.reading, r.read_at, r.captured_by
    from machine_meter_readings r
   where r.reading is not null
     and not exists (select 1 from machine_meter_readings s where s.supersedes = r.id)
   order by r.machine_id, r.read_at desc, r.captured_at desc;

-- Opening and closing meter of each machine on each shift it was read on.
create view v_machine_shift_hours with (security_invoker = true) as
  with live as (
    select r.* from machine_meter_readings r
     where not exists (select 1 from machine_meter_readings s where s.supersedes = r.id)
  ), ends as (
    select l.shift_id, l.machine_id,
           (array_agg(l.reading order by l.read_at) filter (where l.kind = 'opening'))[1] as opening,
           (array_agg(l.source order by l.read_at) filter (where l.kind = 'opening'))[1] as opening_source,
           (array_agg(l.read_at order by l.read_at) filter (where l.kind = 'opening'))[1] as opening_read_at,
           (array_agg(l.reading order by l.read_at desc) filter (where l.kind = 'closing'))[1] as closing,
           (array_agg(l.source order by l.read_at desc) filter (where l.kind = 'closing'))[1] as closing_source,
           (array_agg(l.read_at order by l.read_at desc) filter (where l.kind = 'closing'))[1] as closing_read_at,
           bool_or(l.meter_break) as meter_break,
           min(l.site_id::text)::uuid as site_id
      from live l group by l.shift_id, l.machine_id
  )
  select qrd.pair_id(e.shift_id, e.machine_id) as id,
         e.shift_id, e.site_id, e.machine_id, s.shift_date, s.starts_at as shift_starts_at,
         s.shift_type, e.opening, e.closing,
         case when e.opening is not null and e.closing is not null and not e.meter_break
              then round((e.closing - e.opening)::numeric, 1)::double precision end as hours_worked,
         coalesce(e.meter_break, false) as meter_break,
         (e.closing_read_at is not null) as closed,
         (e.opening_read_at is not null and e.opening_read_at < s.starts_at) as spans_prior,
         (e.opening is not null) as opening_known,
         (e.closing is not null) as closing_known,
         e.opening_source, e.closing_source, e.opening_read_at, e.closing_read_at
    from ends e join shifts s on s.id = e.shift_id;

-- One row per permission a person holds: through a role (at a site or across
-- the organisation) or granted personally (role code "granted").
create view v_my_access with (security_invoker = true) as
  select ur.user_id, ur.site_id, ur.role_code, r.name as role_name, r.scope as role_scope,
         rp.permission_code
    from user_roles ur
    join roles r on r.code = ur.role_code
    join role_permissions rp on rp.role_code = ur.role_code
  union all
  select up.user_id, up.site_id, 'granted', 'Granted', 'site', up.permission_code
    from user_permissions up;
