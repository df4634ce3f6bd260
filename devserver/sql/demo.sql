-- The demo mine: Kestrel Coal with two pits, its fleet, people for every role
-- and a few days of captured production; and Basalt Mining, a second
-- organisation whose rows Kestrel's people must never see.
-- Every demo account signs in with the password Demo-pass1.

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

insert into role_permissions (role_code, permission_code)
select r.code, p.code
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
insert into user_roles (org_id, user_id, role_code, site_id)
select org_id, id, role_code,
       case when (select scope from roles where code = role_code) = 'site' then site_id end
  from demo_people where role_code is not null;
insert into user_sites (user_id, site_id, crew, is_primary)
select id, site_id, 'A', true from demo_people where site_id is not null;
-- The shift supervisor also works at South Pit, and the clerk holds a personal grant there.
insert into user_roles (org_id, user_id, role_code, site_id) values
  ('a0000000-0000-4000-8000-000000000001', 'b0000000-0000-4000-8000-000000000010', 'shift_supervisor', 'c0000000-0000-4000-8000-000000000002');
insert into user_permissions (org_id, user_id, site_id, permission_code, granted_by) values
  ('a0000000-0000-4000-8000-000000000001', 'b0000000-0000-4000-8000-000000000011', 'c0000000-0000-4000-8000-000000000001', 'report.read', 'b0000000-0000-4000-8000-000000000005');
insert into invites (org_id, email, role_code, site_id, invited_by) values
  ('a0000000-0000-4000-8000-000000000001', 'invited@kestrel.test', 'tally_clerk', 'c0000000-0000-4000-8000-000000000002', 'b0000000-0000-4000-8000-000000000005');

drop table demo_people;

insert into release_notes (version, title, body_md, published_at, mandatory) values
  ('1.0.0', 'First release', '- Hourly logsheet\n- Machine hours\n- Diesel', qrd.now() - interval '30 days', false);

-- Site set-up: breaks, factors, materials, truck classes, tanks, duties, operators.
insert into site_breaks (org_id, site_id, start_minute, minutes, days)
select s.org_id, s.id, m, 30, 127 from sites s cross join (values (720), (0)) b(m);

insert into site_factors (org_id, site_id, period, bcm_per_hour, scheduled_hours, fatigue_hours,
                          other_loss_hours, coal_density, rehandle_pct, blast_gain_pct, source, effective_from)
select s.org_id, s.id, date_trunc('month', qrd.today())::date, 450, 24, 1, 2, 1.45, 5, 3, 'tracker',
       date_trunc('month', qrd.today())::date
  from sites s;

insert into materials (org_id, site_id, name, kind, default_factor, sort_order)
select s.org_id, s.id, m.name, m.kind, m.factor, m.ord
  from sites s cross join (values ('Seam 2 coal', 'coal', 1.0, 1), ('Seam 4 coal', 'coal', 1.0, 2),
                                  ('Overburden', 'waste', 1.0, 3), ('Rehandle', 'rehandle', 0.9, 4)) m(name, kind, factor, ord);

insert into truck_class_factors (org_id, site_id, machine_class, material_kind, factor)
select s.org_id, s.id, c.cls, k.kind, c.f * k.m
  from sites s
  cross join (values ('adt', 18.0), ('rdt', 32.0)) c(cls, f)
  cross join (values ('coal', 1.0), ('waste', 1.1), ('rehandle', 0.9)) k(kind, m);

insert into diesel_tanks (org_id, site_id, code, name, capacity_l)
select s.org_id, s.id, 'T1', s.name || ' main tank', 60000 from sites s;

insert into duties (org_id, site_id, name, sort_order)
select s.org_id, s.id, d.name, d.ord from sites s
 cross join (values ('Road maintenance', 1), ('Dump spreading', 2), ('Dust suppression', 3)) d(name, ord);

insert into operators (org_id, site_id, name)
select s.org_id, s.id, s.code || ' operator ' || n from sites s cross join generate_series(1, 6) n;

-- The fleet: per pit two loading units, four trucks and support machines.
insert into machines (org_id, site_id, fleet_no, class, make, model, bucket_size_m3, bucket_factor,
                      capacity_m3, load_factor, bcm_method, hourly_cube_rate, status, tank_capacity_l)
select s.org_id, s.id, s.code || '-' || m.no, m.cls, m.make, m.model, m.bucket, m.bf, m.cap, m.lf,
       m.method, m.rate, 'available', m.tank
  from sites s cross join (values
    ('EX01', 'excavator', 'Liebherr', 'R9400', 22.0, 0.9, null::float8, null::float8, 'bucket_factor', null::float8, 5000.0),
    ('FL01', 'fel', 'Caterpillar', '994K', 19.0, 0.85, null, null, 'bucket_factor', null, 4000.0),
    ('AD01', 'adt', 'Bell', 'B60E', null, null, 35.0, 0.9, 'truck_capacity', null, 700.0),
    ('AD02', 'adt', 'Bell', 'B60E', null, null, 35.0, 0.9, 'truck_capacity', null, 700.0),
    ('RD01', 'rdt', 'Komatsu', '730E', null, null, 120.0, 0.9, 'truck_capacity', null, 2000.0),
    ('RD02', 'rdt', 'Komatsu', '730E', null, null, 120.0, 0.9, 'truck_capacity', null, 2000.0),
    ('DZ01', 'dozer', 'Caterpillar', 'D10T', null, null, null, null, 'hourly_rate', 300.0, 1200.0),
    ('GR01', 'grader', 'Caterpillar', '16M', null, null, null, null, 'none', null, 500.0),
    ('WT01', 'water_truck', 'Bell', 'B40E', null, null, null, null, 'none', null, 600.0),
    ('DB01', 'diesel_bowser', 'Mercedes', 'Actros', null, null, null, null, 'none', null, 18000.0))
    m(no, cls, make, model, bucket, bf, cap, lf, method, rate, tank);

insert into machine_factors (org_id, machine_id, material_kind, basis, factor)
select m.org_id, m.id, 'coal', 'per_load', case m.class when 'adt' then 18 else 32 end
  from machines m where m.class in ('adt', 'rdt');
insert into machine_factors (org_id, machine_id, basis, factor)
select m.org_id, m.id, 'per_hour', m.hourly_cube_rate from machines m where m.class = 'dozer';

-- Shifts: day and night of the last three days closed, today's day shift running.
insert into shifts (org_id, site_id, shift_date, shift_type, crew, starts_at, ends_at, status,
                    tally_clerk_id, supervisor_id, opened_at, closed_at, approved_at)
select s.org_id, s.id, d::date, k.kind, case when k.kind = 'day' then 'A' else 'B' end,
       (d::date + make_interval(hours => s.day_start_hour + k.offs)) at time zone s.timezone,
       (d::date + make_interval(hours => s.day_start_hour + k.offs + s.shift_hours)) at time zone s.timezone,
       case when d::date = qrd.today() then 'in_progress'
            when d::date = qrd.today() - 1 and k.kind = 'night' then 'pending_approval'
            when d::date = qrd.today() - 1 then 'approved' else 'closed' end,
       case s.code when 'NPIT' then 'b0000000-0000-4000-8000-000000000011'::uuid
                   when 'SPIT' then 'b0000000-0000-4000-8000-000000000012'::uuid
                   else 'b0000000-0000-4000-8000-000000000022'::uuid end,
       case when s.org_id = 'a0000000-0000-4000-8000-000000000001' then 'b0000000-0000-4000-8000-000000000010'::uuid end,
       (d::date + make_interval(hours => s.day_start_hour + k.offs)) at time zone s.timezone,
       case when d::date < qrd.today() then (d::date + make_interval(hours => s.day_start_hour + k.offs + s.shift_hours)) at time zone s.timezone end,
       case when d::date < qrd.today() then (d::date + make_interval(hours => s.day_start_hour + k.offs + s.shift_hours + 1)) at time zone s.timezone end
  from sites s
  cross join generate_series(qrd.today() - 3, qrd.today(), interval '1 day') d
  cross join (values ('day', 0), ('night', 12)) k(kind, offs)
 where d::date < qrd.today() or k.kind = 'day';

insert into shift_assignments (shift_id, user_id, role_code, crew)
select sh.id, sh.tally_clerk_id, 'tally_clerk', sh.crew from shifts sh;

-- Production: each loading unit loads two trucks every hour that has passed.
do $$
declare
  sh record; ex record; tr record; line uuid; h integer; n integer; mat uuid; f float8;
  trucks uuid[]; pair integer;
begin
  for sh in select * from shifts order by starts_at loop
    pair := 0;
    for ex in select * from machines where site_id = sh.site_id and class in ('excavator', 'fel') order by fleet_no loop
      trucks := array(select id from machines where site_id = sh.site_id and class in ('adt', 'rdt')
                       order by fleet_no offset pair * 2 limit 2);
      pair := pair + 1;
      for h in 0 .. 11 loop
        exit when sh.starts_at + make_interval(hours => h + 1) > qrd.now();
        for tr in select * from machines where id = any(trucks) loop
          select id into mat from materials
           where site_id = sh.site_id and kind = case when (h + pair) % 3 = 0 then 'waste' else 'coal' end
           order by sort_order limit 1;
          f := case tr.class when 'adt' then 18 else 32 end;
          insert into logsheet_lines (org_id, site_id, shift_id, hour_slot, excavator_id, truck_id,
                                      material_id, block, factor, created_by)
          values (sh.org_id, sh.site_id, sh.id, sh.starts_at + make_interval(hours => h), ex.id, tr.id,
                  mat, 'B' || (pair), f, sh.tally_clerk_id)
          returning id into line;
          for n in 1 .. 3 + ((h + pair) % 3) loop
            insert into production_transactions (org_id, site_id, shift_id, line_id, hour_slot,
              excavator_id, truck_id, material_id, kind, load_number, loads, factor, captured_by, captured_at)
            values (sh.org_id, sh.site_id, sh.id, line, sh.starts_at + make_interval(hours => h), ex.id, tr.id,
                    mat, 'load', n, 1, f, sh.tally_clerk_id,
                    sh.starts_at + make_interval(hours => h, mins => n * 12));
          end loop;
        end loop;
      end loop;
    end loop;
  end loop;
end $$;

-- Hour meters: an opening and (for finished shifts) a closing reading per machine.
insert into machine_meter_readings (org_id, site_id, shift_id, machine_id, kind, reading, source,
                                    read_at, captured_by, captured_at)
select sh.org_id, sh.site_id, sh.id, m.id, k.kind,
       round((1000 + extract(epoch from (sh.starts_at - (qrd.today() - 4)::timestamptz)) / 3600 * 0.9 +
       case k.kind when 'closing' then 10.8 else 0 end)::numeric, 1),
       'typed',
       case k.kind when 'opening' then sh.starts_at + interval '5 minutes' else sh.ends_at - interval '5 minutes' end,
       sh.tally_clerk_id, case k.kind when 'opening' then sh.starts_at + interval '6 minutes' else sh.ends_at - interval '4 minutes' end
  from shifts sh
  join machines m on m.site_id = sh.site_id
  cross join (values ('opening'), ('closing')) k(kind)
 where k.kind = 'opening' or sh.status <> 'in_progress';

-- Stops: a breakdown and a blast per finished shift at North Pit, one open stop now.
insert into downtime (org_id, site_id, shift_id, machine_id, category, description, stopped_at,
                      resumed_at, captured_by, captured_at)
select sh.org_id, sh.site_id, sh.id, m.id, 'engineering', 'Hydraulic hose burst',
       sh.starts_at + interval '3 hours', sh.starts_at + interval '4 hours 20 minutes',
       sh.tally_clerk_id, sh.starts_at + interval '3 hours 5 minutes'
  from shifts sh join machines m on m.site_id = sh.site_id and m.class = 'excavator'
 where sh.status <> 'in_progress';
insert into downtime (org_id, site_id, shift_id, machine_id, category, description, stopped_at,
                      resumed_at, captured_by, captured_at)
select sh.org_id, sh.site_id, sh.id, null, 'blasting', 'Pit cleared for blasting',
       sh.starts_at + interval '6 hours', sh.starts_at + interval '6 hours 45 minutes',
       sh.tally_clerk_id, sh.starts_at + interval '6 hours 1 minute'
  from shifts sh where sh.status <> 'in_progress' and sh.shift_type = 'day';
insert into downtime (org_id, site_id, shift_id, machine_id, category, description, stopped_at,
                      captured_by, captured_at)
select sh.org_id, sh.site_id, sh.id, m.id, 'engineering', 'Tyre change',
       least(qrd.now() - interval '40 minutes', sh.starts_at + interval '1 hour'), sh.tally_clerk_id, qrd.now() - interval '39 minutes'
  from shifts sh join machines m on m.site_id = sh.site_id and m.fleet_no like '%-AD02'
 where sh.status = 'in_progress' and qrd.now() > sh.starts_at + interval '1 hour';

-- Diesel: one sheet per shift with a delivery and issues to the loading units.
insert into diesel_sheets (id, org_id, site_id, shift_id, tank_id, pump_open, pump_close, captured_by)
select qrd.uuid_v5(sh.id || '|tank:' || t.id), sh.org_id, sh.site_id, sh.id, t.id, 10000, 10900, sh.tally_clerk_id
  from shifts sh join diesel_tanks t on t.site_id = sh.site_id;
insert into diesel_movements (org_id, site_id, shift_id, sheet_id, kind, to_machine_id, litres,
                              issued_at, captured_by, captured_at)
select ds.org_id, ds.site_id, ds.shift_id, ds.id, 'issue', m.id, 450, sh.starts_at + interval '30 minutes',
       ds.captured_by, sh.starts_at + interval '31 minutes'
  from diesel_sheets ds join shifts sh on sh.id = ds.shift_id
  join machines m on m.site_id = ds.site_id and m.class in ('excavator', 'fel');
insert into diesel_movements (org_id, site_id, shift_id, sheet_id, kind, to_tank_id, supplier, litres,
                              issued_at, captured_by, captured_at)
select ds.org_id, ds.site_id, ds.shift_id, ds.id, 'delivery', ds.tank_id, 'FuelCo', 20000,
       sh.starts_at + interval '2 hours', ds.captured_by, sh.starts_at + interval '2 hours 1 minute'
  from diesel_sheets ds join shifts sh on sh.id = ds.shift_id where sh.shift_type = 'day';

-- The month's plan and targets.
insert into production_plan_target (org_id, site_id, month, material_id, target_bcm)
select m.org_id, m.site_id, date_trunc('month', qrd.today())::date, m.id,
       case m.kind when 'coal' then 300000 when 'waste' then 900000 else 20000 end
  from materials m;
insert into production_plan (org_id, site_id, material_id, plan_date, planned_bcm, shift_scope)
select m.org_id, m.site_id, m.id, d::date,
       case m.kind when 'coal' then 10000 when 'waste' then 30000 else 500 end, 'both'
  from materials m
  cross join generate_series(date_trunc('month', qrd.today()), date_trunc('month', qrd.today()) + interval '1 month' - interval '1 day', interval '1 day') d;

-- A few notifications.
insert into notifications (org_id, user_id, kind, title, body, link, urgent)
select u.org_id, u.id, 'missing_hour', 'Nothing captured this hour',
       'North Pit has no loads for the last hour.',
       jsonb_build_object('to', 'logsheet', 'site', 'c0000000-0000-4000-8000-000000000001', 'at', qrd.now()), true
  from users u where u.email in ('manager@kestrel.test', 'clerk@kestrel.test');
