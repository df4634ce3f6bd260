-- The demo mine: Kestrel Coal with two producing pits, North Pit and South
-- Pit, people for every role, and the shifts of three and a half days up to
-- the one running now; and Basalt Mining, a second organisation whose rows
-- Kestrel's people must never see. Every demo account signs in with the
-- password Demo-pass1.
--
-- "Now" is the server's clock (qrd.now(): the instant of --demo-now, else the
-- wall clock at start), and every row's id is named after what it is
-- (qrd.uuid_v5), so a start pinned to one instant writes the same rows.

insert into roles (code, name, description, scope, rank) values
  ('super_admin', 'Super Admin', 'Everything, everywhere', 'org', 1),
  ('ceo', 'CEO', 'Chief executive', 'org', 2),
  ('coo', 'COO', 'Chief operating officer', 'org', 3),
  ('org_admin', 'Organisation Admin', 'Administers the organisation', 'org', 4),
  ('mine_manager', 'Mine Manager', 'Runs the mine', 'org', 5),
  ('management', 'Management', 'Reads the figures', 'org', 6),
  ('production_manager', 'Production Manager', 'Plans production', 'org', 7),
  ('site_supervisor', 'Site Supervisor', 'Runs a pit', 'site', 8),
  ('engineering', 'Engineering', 'Keeps the fleet running', 'site', 9),
  ('shift_supervisor', 'Shift Supervisor', 'Runs a shift', 'site', 10),
  ('tally_clerk', 'Tally Clerk', 'Captures the logsheet', 'site', 11);

insert into role_permissions (id, role_code, permission_code)
select qrd.uuid_v5('demo|grant|' || r.code || '|' || p.code), r.code, p.code
  from roles r
  cross join lateral unnest(case r.code
    when 'super_admin' then array['dashboard.read', 'logsheet.capture', 'logsheet.correct',
      'logsheet.approve', 'shift.open', 'plan.manage', 'production.confirm', 'site.read',
      'site.manage', 'masterdata.manage', 'report.read', 'audit.read', 'user.read',
      'user.manage', 'user.invite']
    when 'org_admin' then array['dashboard.read', 'site.read', 'site.manage',
      'masterdata.manage', 'report.read', 'audit.read', 'user.read', 'user.manage', 'user.invite']
    when 'ceo' then array['dashboard.read', 'site.read', 'report.read', 'audit.read', 'user.read']
    when 'coo' then array['dashboard.read', 'site.read', 'report.read', 'audit.read', 'user.read']
    when 'management' then array['dashboard.read', 'site.read', 'report.read']
    when 'mine_manager' then array['dashboard.read', 'logsheet.correct', 'logsheet.approve',
      'plan.manage', 'production.confirm', 'site.read', 'site.manage', 'masterdata.manage',
      'report.read', 'audit.read', 'user.read', 'user.manage', 'user.invite']
    when 'production_manager' then array['dashboard.read', 'logsheet.correct', 'plan.manage',
      'production.confirm', 'site.read', 'report.read', 'audit.read']
    when 'site_supervisor' then array['dashboard.read', 'logsheet.capture', 'logsheet.correct',
      'logsheet.approve', 'shift.open', 'site.read', 'masterdata.manage', 'report.read',
      'user.read', 'user.invite']
    when 'engineering' then array['dashboard.read', 'logsheet.capture', 'site.read', 'report.read']
    when 'shift_supervisor' then array['dashboard.read', 'logsheet.capture', 'logsheet.correct',
      'logsheet.approve', 'shift.open', 'site.read', 'report.read']
    when 'tally_clerk' then array['dashboard.read', 'logsheet.capture', 'shift.open', 'site.read']
  end) as p(code);

insert into orgs (id, code, name) values
  ('a0000000-0000-4000-8000-000000000001', 'KESTREL', 'Kestrel Coal'),
  ('a0000000-0000-4000-8000-000000000002', 'BASALT', 'Basalt Mining');

insert into sites (id, org_id, code, name, timezone, day_start_hour, shift_hours, plan_coal_unit, plan_recovery) values
  ('c0000000-0000-4000-8000-000000000001', 'a0000000-0000-4000-8000-000000000001', 'NPIT', 'North Pit', 'Africa/Johannesburg', 6, 12, 'tonnes', 'keep'),
  ('c0000000-0000-4000-8000-000000000002', 'a0000000-0000-4000-8000-000000000001', 'SPIT', 'South Pit', 'Africa/Johannesburg', 6, 12, 'bcm', 'respread'),
  ('c0000000-0000-4000-8000-000000000003', 'a0000000-0000-4000-8000-000000000002', 'BPIT', 'Basalt Pit', 'Africa/Johannesburg', 7, 12, 'tonnes', 'keep');
-- The pits' zone is the loading session's qrd.demo_zone when it names one
-- (the zone the program runs in), so their shifts meet the program's.
update sites set timezone = current_setting('qrd.demo_zone', true)
 where coalesce(current_setting('qrd.demo_zone', true), '') <> '';
-- A pit-wide stop charges every machine at North Pit (the default), none at South Pit.
update sites set charge_whole_pit_stops = false where code = 'SPIT';

-- People: one account per role, plus the awkward cases sign-in must handle.
create temporary table demo_people (id uuid, email text, full_name text, org_id uuid,
  site_id uuid, role_code text, status text, must_change boolean, banned boolean);
insert into demo_people values
  ('b0000000-0000-4000-8000-000000000001', 'admin@kestrel.test', 'Ada Admin', 'a0000000-0000-4000-8000-000000000001', null, 'super_admin', 'active', false, false),
  ('b0000000-0000-4000-8000-000000000002', 'ceo@kestrel.test', 'Cato Chief', 'a0000000-0000-4000-8000-000000000001', null, 'ceo', 'active', false, false),
  ('b0000000-0000-4000-8000-000000000003', 'coo@kestrel.test', 'Cora Ops', 'a0000000-0000-4000-8000-000000000001', null, 'coo', 'active', false, false),
  ('b0000000-0000-4000-8000-000000000004', 'orgadmin@kestrel.test', 'Otto Org', 'a0000000-0000-4000-8000-000000000001', null, 'org_admin', 'active', false, false),
  ('b0000000-0000-4000-8000-000000000005', 'manager@kestrel.test', 'Mina Manager', 'a0000000-0000-4000-8000-000000000001', null, 'mine_manager', 'active', false, false),
  ('b0000000-0000-4000-8000-000000000006', 'management@kestrel.test', 'Max Board', 'a0000000-0000-4000-8000-000000000001', null, 'management', 'active', false, false),
  ('b0000000-0000-4000-8000-000000000007', 'production@kestrel.test', 'Pia Planner', 'a0000000-0000-4000-8000-000000000001', null, 'production_manager', 'active', false, false),
  ('b0000000-0000-4000-8000-000000000008', 'sitesup@kestrel.test', 'Sam Site', 'a0000000-0000-4000-8000-000000000001', 'c0000000-0000-4000-8000-000000000001', 'site_supervisor', 'active', false, false),
  ('b0000000-0000-4000-8000-000000000009', 'engineer@kestrel.test', 'Eli Engineer', 'a0000000-0000-4000-8000-000000000001', 'c0000000-0000-4000-8000-000000000001', 'engineering', 'active', false, false),
  ('b0000000-0000-4000-8000-000000000010', 'shiftsup@kestrel.test', 'Sid Shift', 'a0000000-0000-4000-8000-000000000001', 'c0000000-0000-4000-8000-000000000001', 'shift_supervisor', 'active', false, false),
  ('b0000000-0000-4000-8000-000000000011', 'clerk@kestrel.test', 'Tess Tally', 'a0000000-0000-4000-8000-000000000001', 'c0000000-0000-4000-8000-000000000001', 'tally_clerk', 'active', false, false),
  ('b0000000-0000-4000-8000-000000000012', 'clerk2@kestrel.test', 'Theo Tally', 'a0000000-0000-4000-8000-000000000001', 'c0000000-0000-4000-8000-000000000002', 'tally_clerk', 'active', false, false),
  ('b0000000-0000-4000-8000-000000000013', 'newstarter@kestrel.test', 'Nell Newstarter', 'a0000000-0000-4000-8000-000000000001', 'c0000000-0000-4000-8000-000000000001', 'tally_clerk', 'active', true, false),
  ('b0000000-0000-4000-8000-000000000014', 'suspended@kestrel.test', 'Sol Suspended', 'a0000000-0000-4000-8000-000000000001', 'c0000000-0000-4000-8000-000000000001', 'tally_clerk', 'suspended', false, false),
  ('b0000000-0000-4000-8000-000000000015', 'banned@kestrel.test', 'Bo Banned', 'a0000000-0000-4000-8000-000000000001', 'c0000000-0000-4000-8000-000000000001', 'tally_clerk', 'active', false, true),
  ('b0000000-0000-4000-8000-000000000016', 'invited@kestrel.test', 'Ivy Invited', 'a0000000-0000-4000-8000-000000000001', null, null, 'invited', false, false),
  ('b0000000-0000-4000-8000-000000000021', 'manager@basalt.test', 'Bram Basalt', 'a0000000-0000-4000-8000-000000000002', null, 'mine_manager', 'active', false, false),
  ('b0000000-0000-4000-8000-000000000022', 'clerk@basalt.test', 'Bea Basalt', 'a0000000-0000-4000-8000-000000000002', 'c0000000-0000-4000-8000-000000000003', 'tally_clerk', 'active', false, false);

select auth.create_account(id, email, 'Demo-pass1') from demo_people;
update auth.users set banned_until = 'infinity'
 where id in (select id from demo_people where banned);
insert into users (id, email, full_name, first_name, last_name, employee_no, org_id, default_site_id, status, must_change_password)
select id, email, full_name, split_part(full_name, ' ', 1), split_part(full_name, ' ', 2),
       'E' || right(id::text, 3), org_id, site_id, status, must_change
  from demo_people;
insert into user_roles (id, org_id, user_id, role_code, site_id)
select qrd.uuid_v5('demo|role|' || id || '|' || role_code), org_id, id, role_code,
       case when (select scope from roles where code = role_code) = 'site' then site_id end
  from demo_people where role_code is not null;
insert into user_sites (id, user_id, site_id, crew, is_primary)
select qrd.uuid_v5('demo|posting|' || id || '|' || site_id), id, site_id, 'A', true
  from demo_people where site_id is not null;
-- The shift supervisor also works at South Pit, and the clerk holds a personal grant at North Pit.
insert into user_roles (id, org_id, user_id, role_code, site_id) values
  (qrd.uuid_v5('demo|role|shiftsup|SPIT'), 'a0000000-0000-4000-8000-000000000001',
   'b0000000-0000-4000-8000-000000000010', 'shift_supervisor', 'c0000000-0000-4000-8000-000000000002');
insert into user_permissions (id, org_id, user_id, site_id, permission_code, granted_by) values
  (qrd.uuid_v5('demo|permission|clerk|report.read'), 'a0000000-0000-4000-8000-000000000001',
   'b0000000-0000-4000-8000-000000000011', 'c0000000-0000-4000-8000-000000000001', 'report.read',
   'b0000000-0000-4000-8000-000000000005');
insert into invites (id, org_id, email, role_code, site_id, invited_by) values
  (qrd.uuid_v5('demo|invite|invited'), 'a0000000-0000-4000-8000-000000000001', 'invited@kestrel.test', 'tally_clerk',
   'c0000000-0000-4000-8000-000000000002', 'b0000000-0000-4000-8000-000000000005');

drop table demo_people;

insert into release_notes (id, version, title, body_md, published_at, mandatory) values
  (qrd.uuid_v5('demo|release|1.0.0'), '1.0.0', 'First release', '- Hourly logsheet\n- Machine hours\n- Diesel',
   qrd.now() - interval '30 days', false);

-- The shifts of each site: the one holding now (running), the one before it
-- sent up for approval, the one before that approved, and the rest closed,
-- back to the start of the eighth production day before the running one's
-- (so a whole week has ended). k counts back from the running shift (0);
-- ord forward from the seventh shift back (0), negative before it. Loads and
-- diesel sheets fill the running shift and the six before it.
create temporary table demo_shifts as
with anchor as (
  select s.id as site_id, s.org_id, s.code, s.timezone, s.day_start_hour, s.shift_hours,
         date_trunc('day', (qrd.now() at time zone s.timezone) - make_interval(hours => s.day_start_hour))
           + make_interval(hours => s.day_start_hour) as day_start,
         qrd.now() at time zone s.timezone as local_now
    from sites s
), running as (
  select a.*, case when a.local_now < a.day_start + make_interval(hours => a.shift_hours) then a.day_start
                   else a.day_start + make_interval(hours => a.shift_hours) end as run_start
    from anchor a
), back as (
  select r.*, k, r.run_start - make_interval(hours => r.shift_hours * k) as local_start
    from running r cross join generate_series(0, 17) k
   where r.run_start - make_interval(hours => r.shift_hours * k) >= r.day_start - interval '8 days'
)
select qrd.uuid_v5('demo|shift|' || b.code || '|' || b.local_start) as id, b.site_id, b.org_id, b.code, b.k,
       6 - b.k as ord,
       (b.local_start - make_interval(hours => b.day_start_hour))::date as shift_date,
       case when extract(hour from b.local_start) = b.day_start_hour then 'day' else 'night' end as shift_type,
       b.local_start at time zone b.timezone as starts_at,
       (b.local_start + make_interval(hours => b.shift_hours)) at time zone b.timezone as ends_at,
       case b.k when 0 then 'in_progress' when 1 then 'pending_approval' when 2 then 'approved' else 'closed' end as status,
       case b.code when 'NPIT' then 'b0000000-0000-4000-8000-000000000011'::uuid
                   when 'SPIT' then 'b0000000-0000-4000-8000-000000000012'::uuid
                   else 'b0000000-0000-4000-8000-000000000022'::uuid end as clerk,
       case when b.code = 'BPIT' then 'b0000000-0000-4000-8000-000000000021'::uuid
            else 'b0000000-0000-4000-8000-000000000010'::uuid end as supervisor,
       b.timezone
  from back b;

-- Site set-up: breaks (the midday one fills its hour), factors and plan
-- targets of every month the shifts touch, materials, truck classes, tanks,
-- duties, operators.
create temporary table demo_months as
select distinct ds.site_id, ds.org_id, date_trunc('month', d)::date as month
  from demo_shifts ds
  cross join generate_series((select min(shift_date) from demo_shifts), (select max(shift_date) from demo_shifts),
                             interval '1 day') d;

insert into site_breaks (id, org_id, site_id, start_minute, minutes, days)
select qrd.uuid_v5('demo|break|' || s.code || '|' || b.m), s.org_id, s.id, b.m, b.len, 127
  from sites s cross join (values (720, 60), (0, 30)) b(m, len);

insert into site_factors (id, org_id, site_id, period, bcm_per_hour, scheduled_hours, fatigue_hours,
                          other_loss_hours, coal_density, rehandle_pct, blast_gain_pct, source, effective_from)
select qrd.uuid_v5('demo|factors|' || m.site_id || '|' || m.month), m.org_id, m.site_id, m.month, 450, 24, 1, 2, 1.45,
       0.05, 0.03, 'tracker', m.month
  from demo_months m;

insert into materials (id, org_id, site_id, name, kind, default_factor, sort_order)
select qrd.uuid_v5('demo|material|' || s.code || '|' || m.name), s.org_id, s.id, m.name, m.kind, m.factor, m.ord
  from sites s cross join (values ('Seam 2 coal', 'coal', 1.0, 1), ('Seam 4 coal', 'coal', 1.0, 2),
                                  ('Overburden', 'waste', 1.0, 3), ('Rehandle', 'rehandle', 0.9, 4)) m(name, kind, factor, ord);

insert into truck_class_factors (id, org_id, site_id, machine_class, material_kind, factor)
select qrd.uuid_v5('demo|class factor|' || s.code || '|' || c.cls || '|' || k.kind), s.org_id, s.id, c.cls, k.kind,
       c.f * k.m
  from sites s
  cross join (values ('adt', 18.0), ('rdt', 32.0)) c(cls, f)
  cross join (values ('coal', 1.0), ('waste', 1.1), ('rehandle', 0.9)) k(kind, m);

insert into diesel_tanks (id, org_id, site_id, code, name, capacity_l)
select qrd.uuid_v5('demo|tank|' || s.code || '|T1'), s.org_id, s.id, 'T1', s.name || ' main tank', 60000 from sites s;

insert into duties (id, org_id, site_id, name, sort_order)
select qrd.uuid_v5('demo|duty|' || s.code || '|' || d.name), s.org_id, s.id, d.name, d.ord from sites s
 cross join (values ('Road maintenance', 1), ('Dump spreading', 2), ('Dust suppression', 3)) d(name, ord);

insert into operators (id, org_id, site_id, name)
select qrd.uuid_v5('demo|operator|' || s.code || '|' || n), s.org_id, s.id, s.code || ' operator ' || n
  from sites s cross join generate_series(1, 6) n;

-- The fleet. Each Kestrel pit: eight working loading units (EX01 to EX06,
-- FL01, FL02) with five trucks each (AD01 to AD20, RD01 to RD20), an idle
-- loading unit (FL03) and a free truck (AD21), two dozers, a grader, a water
-- truck and a diesel bowser; South Pit also runs a road hauler (RH01, class
-- rd). Basalt Pit: one unit with three trucks.
-- unit_slot numbers the working units, truck_slot the working trucks (five
-- to a unit in slot order).
create temporary table demo_machines as
with kinds(no, cls, make, model, bucket, bf, cap, lf, method, rate, tank) as (values
    ('EX', 'excavator', 'Liebherr', 'R9400', 22.0, 0.9, null::float8, null::float8, 'bucket_factor', null::float8, 5000.0),
    ('FL', 'fel', 'Caterpillar', '994K', 19.0, 0.85, null, null, 'bucket_factor', null, 4000.0),
    ('AD', 'adt', 'Bell', 'B60E', null, null, 35.0, 0.9, 'truck_capacity', null, 700.0),
    ('RD', 'rdt', 'Komatsu', '730E', null, null, 120.0, 0.9, 'truck_capacity', null, 2000.0),
    ('DZ', 'dozer', 'Caterpillar', 'D10T', null, null, null, null, 'hourly_rate', 300.0, 1200.0),
    ('GR', 'grader', 'Caterpillar', '16M', null, null, null, null, 'none', null, 500.0),
    ('WT', 'water_truck', 'Bell', 'B40E', null, null, null, null, 'none', null, 600.0),
    ('DB', 'diesel_bowser', 'Mercedes', 'Actros', null, null, null, null, 'none', null, 18000.0),
    ('RH', 'rd', 'Volvo', 'FH16', null, null, null, null, 'none', null, 700.0)
), counts(kestrel, basalt, prefix, south) as (values (6, 1, 'EX', 0), (3, 1, 'FL', 0), (21, 3, 'AD', 0),
                                                    (20, 0, 'RD', 0), (2, 1, 'DZ', 0), (1, 0, 'GR', 0),
                                                    (1, 0, 'WT', 0), (1, 1, 'DB', 0), (0, 0, 'RH', 1)),
numbered as (
  select s.id as site_id, s.org_id, s.code, k.*, n,
         s.code || '-' || k.no || lpad(n::text, 2, '0') as fleet_no
    from sites s
    join counts c on true
    join kinds k on k.no = c.prefix
    cross join lateral generate_series(1, case when s.code = 'BPIT' then c.basalt
                                               when s.code = 'SPIT' then c.kestrel + c.south
                                               else c.kestrel end) n
)
select qrd.uuid_v5('demo|machine|' || x.fleet_no) as id, x.*,
       case when x.code = 'BPIT' then case when x.no = 'EX' then 1 end
            when x.no = 'EX' then x.n when x.no = 'FL' and x.n <= 2 then 6 + x.n end as unit_slot,
       case when x.code = 'BPIT' then case when x.no = 'AD' then x.n end
            when x.no = 'AD' and x.n <= 20 then x.n when x.no = 'RD' then 20 + x.n end as truck_slot,
       row_number() over (order by x.fleet_no) as machine_no
  from numbered x;

insert into machines (id, org_id, site_id, fleet_no, class, make, model, bucket_size_m3, bucket_factor,
                      capacity_m3, load_factor, bcm_method, hourly_cube_rate, status, tank_capacity_l)
select m.id, m.org_id, m.site_id, m.fleet_no, m.cls, m.make, m.model, m.bucket, m.bf, m.cap, m.lf, m.method, m.rate,
       'available', m.tank
  from demo_machines m order by m.fleet_no;

insert into machine_factors (id, org_id, machine_id, material_kind, basis, factor)
select qrd.uuid_v5('demo|machine factor|' || m.fleet_no || '|coal'), m.org_id, m.id, 'coal', 'per_load',
       case m.cls when 'adt' then 18 else 32 end
  from demo_machines m where m.cls in ('adt', 'rdt');
insert into machine_factors (id, org_id, machine_id, basis, factor)
select qrd.uuid_v5('demo|machine factor|' || m.fleet_no || '|hour'), m.org_id, m.id, 'per_hour', m.rate
  from demo_machines m where m.cls = 'dozer';

-- The running shifts first, so a read of "the first shift" meets one that
-- takes captures.
insert into shifts (id, org_id, site_id, shift_date, shift_type, crew, starts_at, ends_at, status,
                    tally_clerk_id, supervisor_id, opened_at, closed_at, approved_at)
select ds.id, ds.org_id, ds.site_id, ds.shift_date, ds.shift_type, case when ds.shift_type = 'day' then 'A' else 'B' end,
       ds.starts_at, ds.ends_at, ds.status, ds.clerk, case when ds.k >= 2 then ds.supervisor end, ds.starts_at,
       case when ds.k >= 3 then ds.ends_at + interval '2 hours' end,
       case when ds.k >= 2 then ds.ends_at + interval '1 hour' end
  from demo_shifts ds order by ds.k, ds.code;

insert into shift_assignments (id, shift_id, user_id, role_code, crew)
select qrd.uuid_v5('demo|assignment|' || ds.id || '|' || p.who), ds.id, p.who, p.role,
       case when ds.shift_type = 'day' then 'A' else 'B' end
  from demo_shifts ds
  cross join lateral (values (ds.clerk, 'tally_clerk'), (ds.supervisor, 'shift_supervisor')) p(who, role);

-- Loads hour by hour: each working unit loads its five trucks in every hour
-- that has begun (in the running one, the loads captured so far), but for the
-- midday break, which fills its hour, and an hour North Pit still owes on
-- the running shift (two hours before the current one). Units keep their
-- material, but for EX03, which moves from Seam 4 coal to overburden halfway.
create temporary table demo_loads as
with hours as (
  select ds.*, h, ds.starts_at + make_interval(hours => h) as slot
    from demo_shifts ds cross join generate_series(0, 11) h
   where ds.starts_at + make_interval(hours => h) < qrd.now() and ds.k <= 6
     and extract(hour from (ds.starts_at + make_interval(hours => h)) at time zone ds.timezone) <> 12
), owed as (
  select ds.id as shift_id,
         ds.starts_at + make_interval(hours => floor(extract(epoch from qrd.now() - ds.starts_at) / 3600)::integer - 2) as slot
    from demo_shifts ds where ds.k = 0 and ds.code = 'NPIT'
), pairs as (
  select u.site_id as pair_site, u.id as unit_id, u.unit_slot, t.id as truck_id, t.truck_slot, t.cls as truck_class
    from demo_machines u
    join demo_machines t on t.site_id = u.site_id and t.truck_slot is not null
                        and (t.truck_slot - 1) / 5 + 1 = u.unit_slot
   where u.unit_slot is not null
), lined as (
  select hr.id as shift_id, hr.org_id, hr.site_id, hr.code, hr.h, hr.slot, hr.clerk, p.*,
         case when p.unit_slot in (1, 2, 8) then 'Seam 2 coal'
              when p.unit_slot = 3 and hr.h < 6 then 'Seam 4 coal'
              when p.unit_slot = 7 then 'Rehandle' else 'Overburden' end as material_name,
         case when p.truck_class = 'adt' then 4 else 3 end - case when (hr.h + p.truck_slot) % 5 = 0 then 1 else 0 end
           as loads
    from hours hr
    join pairs p on p.pair_site = hr.site_id
   where hr.slot >= hr.starts_at
     and not exists (select 1 from owed o where o.shift_id = hr.id and o.slot = hr.slot and o.slot > hr.starts_at)
)
select l.*, mt.id as material_id, mt.kind as material_kind,
       round((case l.truck_class when 'adt' then 18.0 else 32.0 end
              * case mt.kind when 'waste' then 1.1 when 'rehandle' then 0.9 else 1.0 end)::numeric, 3)::float8 as factor,
       qrd.uuid_v5('demo|line|' || l.shift_id || '|' || l.h || '|' || l.truck_id) as line_id, n,
       l.slot + make_interval(mins => n * 60 / (l.loads + 1)) as captured_at
  from lined l
  join materials mt on mt.site_id = l.site_id and mt.name = l.material_name
  cross join lateral generate_series(1, l.loads) n
 where l.slot + make_interval(mins => n * 60 / (l.loads + 1)) < qrd.now();

insert into logsheet_lines (id, org_id, site_id, shift_id, hour_slot, excavator_id, truck_id, material_id, block,
                            factor, created_by, created_at, updated_at)
select distinct on (dl.line_id) dl.line_id, dl.org_id, dl.site_id, dl.shift_id, dl.slot, dl.unit_id, dl.truck_id,
       dl.material_id, 'B' || dl.unit_slot, dl.factor, dl.clerk, dl.slot + interval '1 minute', dl.slot + interval '1 minute'
  from demo_loads dl order by dl.line_id;

insert into production_transactions (id, org_id, site_id, shift_id, line_id, hour_slot, excavator_id, truck_id,
                                     material_id, kind, load_number, loads, factor, captured_by, captured_at, created_at)
select qrd.uuid_v5('demo|load|' || dl.line_id || '|' || dl.n), dl.org_id, dl.site_id, dl.shift_id, dl.line_id, dl.slot,
       dl.unit_id, dl.truck_id, dl.material_id, 'load', dl.n, 1, dl.factor, dl.clerk, dl.captured_at, dl.captured_at
  from demo_loads dl order by dl.captured_at, dl.line_id, dl.n;

-- Hour meters: every machine read at the start of each shift and, on the
-- shifts that have ended, at its end; a working machine runs 10.8 hours a
-- shift, an idle one stands. On the running shift only the machines at work
-- have their opening.
create temporary table demo_readings as
select ds.id as shift_id, ds.org_id, ds.site_id, ds.k, ds.clerk, ds.starts_at, ds.ends_at, m.id as machine_id,
       m.fleet_no, m.cls, k.kind,
       round((3000 + 250 * m.machine_no
              + case when m.unit_slot is null and m.truck_slot is null and m.cls in ('excavator', 'fel', 'adt', 'rdt')
                     then 0 else 10.8 * (ds.ord + case k.kind when 'closing' then 1 else 0 end) end)::numeric, 1)::float8
         as reading
  from demo_shifts ds
  join demo_machines m on m.site_id = ds.site_id
  cross join (values ('opening'), ('closing')) k(kind)
 where (k.kind = 'opening' and (ds.k > 0 or m.unit_slot is not null or m.truck_slot is not null
                                or m.cls not in ('excavator', 'fel', 'adt', 'rdt'))
        -- North Pit's grader has not been read on the running shift: it
        -- closed the last day shift and waits in the meter round.
        and not (ds.k = 0 and m.fleet_no = 'NPIT-GR01'))
    or (k.kind = 'closing' and ds.k > 0);

insert into machine_meter_readings (id, org_id, site_id, shift_id, machine_id, kind, reading, source, read_at,
                                    captured_by, captured_at, created_at, updated_at)
select qrd.uuid_v5('demo|reading|' || r.shift_id || '|' || r.machine_id || '|' || r.kind), r.org_id, r.site_id,
       r.shift_id, r.machine_id, r.kind, r.reading, 'typed', t.read_at, r.clerk, t.read_at + interval '1 minute',
       t.read_at + interval '1 minute', t.read_at + interval '1 minute'
  from demo_readings r
  cross join lateral (select case r.kind when 'opening' then r.starts_at + interval '5 minutes'
                                         else r.ends_at - interval '5 minutes' end as read_at) t
 order by t.read_at, r.fleet_no;

-- North Pit's water truck is parked and closed already on the running shift,
-- 4.2 hours after its opening, half an hour ago.
insert into machine_meter_readings (id, org_id, site_id, shift_id, machine_id, kind, reading, source, read_at,
                                    captured_by, captured_at, created_at, updated_at)
select qrd.uuid_v5('demo|reading|' || r.shift_id || '|' || r.machine_id || '|closing'), r.org_id, r.site_id,
       r.shift_id, r.machine_id, 'closing', r.reading + 4.2, 'typed', qrd.now() - interval '30 minutes', r.clerk,
       qrd.now() - interval '29 minutes', qrd.now() - interval '29 minutes', qrd.now() - interval '29 minutes'
  from demo_readings r
 where r.k = 0 and r.kind = 'opening' and r.fleet_no = 'NPIT-WT01';

-- Rollovers: DZ01 pushing on the running shift, and a push it ended on the
-- shift before.
insert into rollovers (id, org_id, site_id, shift_id, machine_id, opening_hours, closing_hours, bcm_factor, block,
                       notes, captured_by, captured_at, created_at, updated_at)
select qrd.uuid_v5('demo|rollover|' || r.shift_id || '|' || r.machine_id), r.org_id, r.site_id, r.shift_id,
       r.machine_id, r.reading, case when r.k = 1 then r.reading + 6.5 end, 300, 'Dump 3',
       case when r.k = 1 then 'Spoil pushed over the high wall' end, r.clerk, r.starts_at + interval '20 minutes',
       r.starts_at + interval '20 minutes', r.starts_at + interval '20 minutes'
  from demo_readings r
 where r.fleet_no like '%-DZ01' and r.kind = 'opening' and r.k in (0, 1);

-- Hour comments on the running shift and the shift before.
insert into hour_comments (id, org_id, site_id, shift_id, excavator_id, hour_slot, comment, captured_by, captured_at,
                           created_at, updated_at)
select qrd.uuid_v5('demo|comment|' || c.shift_id || '|' || c.unit_id || '|' || c.slot), c.org_id, c.site_id,
       c.shift_id, c.unit_id, c.slot, c.comment, c.clerk, c.slot + interval '25 minutes',
       c.slot + interval '25 minutes', c.slot + interval '25 minutes'
  from (select distinct on (dl.shift_id, dl.unit_id) dl.shift_id, dl.org_id, dl.site_id, dl.unit_id, dl.slot, dl.clerk,
               case dl.unit_slot when 1 then 'Road wet after the night''s rain, slow cycles'
                                 else 'Waiting on the dozer at the face' end as comment
          from demo_loads dl join demo_shifts ds on ds.id = dl.shift_id
         where ds.k in (0, 1) and dl.unit_slot in (1, 4)
         order by dl.shift_id, dl.unit_id, dl.slot) c;

-- Support duties: the grader on the roads, the water truck on the dust, the
-- second dozer on the dumps, on the running shift and the one before.
insert into machine_shift_duties (id, org_id, site_id, shift_id, machine_id, duty_id, created_at, updated_at)
select qrd.uuid_v5('demo|duty shift|' || ds.id || '|' || m.id), ds.org_id, ds.site_id, ds.id, m.id, d.id,
       ds.starts_at + interval '10 minutes', ds.starts_at + interval '10 minutes'
  from demo_shifts ds
  join demo_machines m on m.site_id = ds.site_id
  join duties d on d.site_id = ds.site_id
   and d.name = case m.cls when 'grader' then 'Road maintenance' when 'water_truck' then 'Dust suppression'
                           else 'Dump spreading' end
 where ds.k in (0, 1) and (m.cls in ('grader', 'water_truck') or m.fleet_no like '%-DZ02');

-- Stops. Ended shifts: EX01's burst hose, and on day shifts the pit cleared
-- for blasting. The running shift: the pit's safety briefing at its start
-- (over), AD02 down for a tyre change (open), and at South Pit the pit
-- stopped for lightning a quarter of an hour ago (open).
insert into downtime (id, org_id, site_id, shift_id, machine_id, category, description, stopped_at, resumed_at,
                      captured_by, captured_at, resumed_by, resolution, created_at, updated_at)
select qrd.uuid_v5('demo|stop|' || s.shift_id || '|' || s.what), s.org_id, s.site_id, s.shift_id, s.machine_id,
       s.category, s.description, s.stopped_at, s.resumed_at, s.clerk, s.stopped_at + interval '2 minutes',
       case when s.resumed_at is not null then s.clerk end, s.resolution,
       s.stopped_at + interval '2 minutes', coalesce(s.resumed_at, s.stopped_at) + interval '2 minutes'
  from (
    select ds.id as shift_id, ds.org_id, ds.site_id, ds.clerk, 'hose' as what, m.id as machine_id,
           'engineering' as category, 'Hydraulic hose burst' as description,
           ds.starts_at + interval '3 hours' as stopped_at, ds.starts_at + interval '4 hours 20 minutes' as resumed_at,
           'Hose replaced' as resolution
      from demo_shifts ds join demo_machines m on m.site_id = ds.site_id and m.fleet_no like '%-EX01'
     where ds.k > 0
    union all
    select ds.id, ds.org_id, ds.site_id, ds.clerk, 'blast', null, 'blasting', 'Pit cleared for blasting',
           ds.starts_at + interval '6 hours', ds.starts_at + interval '6 hours 45 minutes', null
      from demo_shifts ds where ds.k > 0 and ds.shift_type = 'day'
    union all
    select ds.id, ds.org_id, ds.site_id, ds.clerk, 'briefing', null, 'meeting', 'Shift safety briefing',
           ds.starts_at, least(ds.starts_at + interval '20 minutes', qrd.now()), null
      from demo_shifts ds where ds.k = 0
    union all
    select ds.id, ds.org_id, ds.site_id, ds.clerk, 'tyre', m.id, 'engineering', 'Tyre change',
           least(qrd.now() - interval '40 minutes', ds.starts_at + interval '1 hour'), null, null
      from demo_shifts ds join demo_machines m on m.site_id = ds.site_id and m.fleet_no like '%-AD02'
     where ds.k = 0 and qrd.now() > ds.starts_at + interval '1 hour'
    union all
    select ds.id, ds.org_id, ds.site_id, ds.clerk, 'lightning', null, 'weather', 'Lightning in the area, pit cleared',
           qrd.now() - interval '15 minutes', null, null
      from demo_shifts ds where ds.k = 0 and ds.code = 'SPIT' and qrd.now() - interval '15 minutes' > ds.starts_at
  ) s;

-- North Pit's running shift, so that its downtime page shows a working day:
-- EX03 ran hot and was fixed, and was stopped for the face while the fitters
-- were still on it (the two overlap); rain closed the whole pit for a while;
-- a stop filed against the wrong loader was withdrawn; and RD05 is waiting
-- on a fitter beside AD02's tyre change. Each only once the shift has
-- reached it.
insert into downtime (id, org_id, site_id, shift_id, machine_id, category, description, stopped_at, resumed_at,
                      captured_by, captured_at, resumed_by, resolution, end_date, end_reason, created_at, updated_at)
select qrd.uuid_v5('demo|stop|' || ds.id || '|' || s.what), ds.org_id, ds.site_id, ds.id, m.id, s.category,
       s.description, s.stopped_at, s.resumed_at, ds.clerk, s.stopped_at + interval '2 minutes',
       case when s.resumed_at is not null then ds.clerk end, s.resolution, s.end_date, s.end_reason,
       s.stopped_at + interval '2 minutes', coalesce(s.end_date, s.resumed_at, s.stopped_at) + interval '2 minutes'
  from demo_shifts ds
  cross join lateral (values
    ('radiator', 'EX03', 'engineering', 'Engine running hot, radiator blocked',
     ds.starts_at + interval '1 hour 30 minutes', ds.starts_at + interval '2 hours 15 minutes',
     'Radiator cores blown out and coolant topped up', null::timestamptz, null::text),
    ('face', 'EX03', 'production', 'No face ready, waiting on the dozer',
     ds.starts_at + interval '2 hours', ds.starts_at + interval '2 hours 30 minutes',
     'DZ02 cleaned up the face', null, null),
    ('rain', null, 'weather', 'Heavy rain, haul roads closed',
     ds.starts_at + interval '2 hours 45 minutes', ds.starts_at + interval '3 hours 10 minutes', null, null, null),
    ('tooth', 'FL01', 'engineering', 'Bucket tooth lost',
     ds.starts_at + interval '1 hour 10 minutes', ds.starts_at + interval '1 hour 40 minutes', 'Tooth refitted',
     ds.starts_at + interval '1 hour 50 minutes', 'Filed against the wrong loader; it was FL02'),
    ('brakes', 'RD05', 'engineering', 'Brake fault, waiting on the fitter',
     qrd.now() - interval '25 minutes', null, null, null, null)
  ) s(what, unit, category, description, stopped_at, resumed_at, resolution, end_date, end_reason)
  left join demo_machines m on m.site_id = ds.site_id and m.fleet_no = ds.code || '-' || s.unit
 where ds.k = 0 and ds.code = 'NPIT'
   and coalesce(s.end_date, s.resumed_at, s.stopped_at + interval '5 minutes') < qrd.now()
   and s.stopped_at > ds.starts_at;

-- Diesel: each shift's sheet of the main tank, keyed as the program keys it
-- (the name-based id of "<shift id>|tank:<tank id>"). The pump issues diesel
-- to the working loading units (fills so far on the running shift) and a
-- delivery arrives on day shifts; its meter runs on from sheet to sheet.
-- Ended shifts have their pump close and dip; approved and closed ones are
-- signed.
create temporary table demo_fills as
select ds.id as shift_id, ds.org_id, ds.site_id, ds.k, ds.clerk, t.id as tank_id,
       qrd.uuid_v5(ds.id || '|tank:' || t.id) as sheet_id, m.id as machine_id, m.fleet_no,
       case m.cls when 'fel' then 380.0 else 450.0 end as litres,
       ds.starts_at + make_interval(mins => 30 + 6 * m.unit_slot) as issued_at,
       r.reading + 0.5 as machine_reading
  from demo_shifts ds
  join diesel_tanks t on t.site_id = ds.site_id
  join demo_machines m on m.site_id = ds.site_id and m.unit_slot is not null
  join demo_readings r on r.shift_id = ds.id and r.machine_id = m.id and r.kind = 'opening'
 where ds.starts_at + make_interval(mins => 30 + 6 * m.unit_slot) < qrd.now() and ds.k <= 6;

create temporary table demo_pump as
select f.*, 250000 + coalesce(sum(f.litres) over (partition by f.tank_id order by f.issued_at
                                                  rows between unbounded preceding and 1 preceding), 0) as meter_before
  from demo_fills f;

insert into diesel_sheets (id, org_id, site_id, shift_id, tank_id, ref_no, pump_open, pump_close, dip_l, dip_at, notes,
                           captured_by, signed_by, signed_at, created_at, updated_at)
select qrd.uuid_v5(ds.id || '|tank:' || t.id), ds.org_id, ds.site_id, ds.id, t.id,
       case when ds.k > 0 then 'RQ-' || ds.code || '-' || to_char(ds.starts_at at time zone ds.timezone, 'YYMMDDHH24') end,
       250000 + coalesce((select sum(p.litres) from demo_pump p where p.tank_id = t.id and p.issued_at < ds.starts_at), 0),
       case when ds.k > 0 then 250000 + coalesce((select sum(p.litres) from demo_pump p
                                                   where p.tank_id = t.id and p.issued_at < ds.ends_at), 0) end,
       case when ds.k > 0 then 42000 - 1500 * (ds.ord % 4) end,
       case when ds.k > 0 then ds.ends_at - interval '15 minutes' end,
       case when ds.k = 2 then 'Dip checked against the delivery note' end,
       ds.clerk, case when ds.k >= 2 then ds.supervisor end, case when ds.k >= 2 then ds.ends_at + interval '20 minutes' end,
       ds.starts_at + interval '15 minutes', ds.starts_at + interval '15 minutes'
  from demo_shifts ds join diesel_tanks t on t.site_id = ds.site_id
 where ds.k <= 6
 order by ds.k, ds.code;

insert into diesel_movements (id, org_id, site_id, shift_id, sheet_id, kind, to_machine_id, meter_before, meter_after,
                              litres, machine_reading, driver_name, driver_coy_no, work_type, issued_at, captured_by,
                              captured_at, created_at, updated_at)
select qrd.uuid_v5('demo|fill|' || p.sheet_id || '|' || p.machine_id), p.org_id, p.site_id, p.shift_id, p.sheet_id,
       'issue', p.machine_id, p.meter_before, p.meter_before + p.litres, p.litres, p.machine_reading,
       'Driver ' || right(p.fleet_no, 4), 'K-' || right(p.fleet_no, 4), 'Operation', p.issued_at, p.clerk,
       p.issued_at + interval '1 minute',
       p.issued_at + interval '1 minute', p.issued_at + interval '1 minute'
  from demo_pump p order by p.issued_at, p.fleet_no;
insert into diesel_movements (id, org_id, site_id, shift_id, sheet_id, kind, to_tank_id, supplier, litres, issued_at,
                              captured_by, captured_at, created_at, updated_at)
select qrd.uuid_v5('demo|delivery|' || ds.id), ds.org_id, ds.site_id, ds.id, qrd.uuid_v5(ds.id || '|tank:' || t.id),
       'delivery', t.id, 'FuelCo', 20000, ds.starts_at + interval '2 hours', ds.clerk,
       ds.starts_at + interval '2 hours 1 minute', ds.starts_at + interval '2 hours 1 minute',
       ds.starts_at + interval '2 hours 1 minute'
  from demo_shifts ds join diesel_tanks t on t.site_id = ds.site_id
 where ds.shift_type = 'day' and ds.starts_at + interval '2 hours' < qrd.now() and ds.k <= 6;

-- North Pit's bowser: on the shift before the running one the main tank
-- fills it (a transfer, off the pump meter) and it fuels a dozer in the pit
-- from a sheet of its own.
insert into diesel_sheets (id, org_id, site_id, shift_id, bowser_id, captured_by, created_at, updated_at)
select qrd.uuid_v5(ds.id || '|machine:' || m.id), ds.org_id, ds.site_id, ds.id, m.id, ds.clerk,
       ds.starts_at + interval '3 hours', ds.starts_at + interval '3 hours'
  from demo_shifts ds join demo_machines m on m.site_id = ds.site_id and m.fleet_no = 'NPIT-DB01'
 where ds.code = 'NPIT' and ds.k = 1;
insert into diesel_movements (id, org_id, site_id, shift_id, sheet_id, kind, to_machine_id, litres, issued_at,
                              captured_by, captured_at, created_at, updated_at)
select qrd.uuid_v5('demo|transfer|' || ds.id), ds.org_id, ds.site_id, ds.id, qrd.uuid_v5(ds.id || '|tank:' || t.id),
       'transfer', m.id, 3000, ds.starts_at + interval '3 hours', ds.clerk, ds.starts_at + interval '3 hours 1 minute',
       ds.starts_at + interval '3 hours 1 minute', ds.starts_at + interval '3 hours 1 minute'
  from demo_shifts ds
  join diesel_tanks t on t.site_id = ds.site_id
  join demo_machines m on m.site_id = ds.site_id and m.fleet_no = 'NPIT-DB01'
 where ds.code = 'NPIT' and ds.k = 1;
insert into diesel_movements (id, org_id, site_id, shift_id, sheet_id, kind, to_machine_id, litres, driver_name,
                              driver_coy_no, work_type, issued_at, captured_by, captured_at, created_at, updated_at)
select qrd.uuid_v5('demo|bowser fill|' || ds.id), ds.org_id, ds.site_id, ds.id, qrd.uuid_v5(ds.id || '|machine:' || b.id),
       'issue', d.id, 640, 'Driver DZ01', 'K-DZ01', 'Dozing', ds.starts_at + interval '4 hours', ds.clerk,
       ds.starts_at + interval '4 hours 1 minute', ds.starts_at + interval '4 hours 1 minute',
       ds.starts_at + interval '4 hours 1 minute'
  from demo_shifts ds
  join demo_machines b on b.site_id = ds.site_id and b.fleet_no = 'NPIT-DB01'
  join demo_machines d on d.site_id = ds.site_id and d.fleet_no = 'NPIT-DZ01'
 where ds.code = 'NPIT' and ds.k = 1;

-- North Pit's newest signed day sheet breaks its pump chain once: its last
-- fill was read 25 L on from where the one before it ended.
with sheet as (
  select qrd.uuid_v5(ds.id || '|tank:' || t.id) as id
    from demo_shifts ds join diesel_tanks t on t.site_id = ds.site_id
   where ds.code = 'NPIT' and ds.shift_type = 'day' and ds.k >= 2
   order by ds.k limit 1
), last_fill as (
  select m.id from diesel_movements m join sheet on m.sheet_id = sheet.id
   where m.kind = 'issue' order by m.issued_at desc limit 1
)
update diesel_movements m set meter_before = m.meter_before + 25, meter_after = m.meter_after + 25
  from last_fill where m.id = last_fill.id;
update diesel_sheets s set pump_close = s.pump_close + 25
 where s.id = (select qrd.uuid_v5(ds.id || '|tank:' || t.id)
                 from demo_shifts ds join diesel_tanks t on t.site_id = ds.site_id
                where ds.code = 'NPIT' and ds.shift_type = 'day' and ds.k >= 2
                order by ds.k limit 1);

-- The plan: each material's target for every month the shifts touch, and the
-- day plan from the oldest shift's day to the end of the running month, but
-- for the day before yesterday at the Kestrel pits, which has none.
insert into production_plan_target (id, org_id, site_id, month, material_id, target_bcm)
select qrd.uuid_v5('demo|target|' || m.id || '|' || dm.month), m.org_id, m.site_id, dm.month, m.id,
       case m.kind when 'coal' then 300000 when 'waste' then 900000 else 20000 end
  from materials m join demo_months dm on dm.site_id = m.site_id;
insert into production_plan (id, org_id, site_id, material_id, plan_date, planned_bcm, shift_scope)
select qrd.uuid_v5('demo|plan|' || m.id || '|' || d::date), m.org_id, m.site_id, m.id, d::date,
       case m.kind when 'coal' then 10000 when 'waste' then 30000 else 500 end, 'both'
  from materials m
  join lateral (select min(ds.shift_date) as first, max(ds.shift_date) as today, min(ds.code) as code
                  from demo_shifts ds where ds.site_id = m.site_id) span on true
  cross join lateral generate_series(span.first,
                                     date_trunc('month', span.today) + interval '1 month' - interval '1 day',
                                     interval '1 day') d
 where span.code = 'BPIT' or d::date <> span.today - 2;

-- A few notifications.
insert into notifications (id, org_id, user_id, kind, title, body, link, urgent)
select qrd.uuid_v5('demo|notification|' || u.id), u.org_id, u.id, 'missing_hour', 'Nothing captured this hour',
       'North Pit has no loads for the last hour.',
       jsonb_build_object('to', 'logsheet', 'site', 'NPIT', 'at', qrd.now()), true
  from users u where u.email in ('manager@kestrel.test', 'clerk@kestrel.test');

drop table demo_pump, demo_fills, demo_readings, demo_loads, demo_machines, demo_months, demo_shifts;
