-- Restatements of a running shift's loads onto a machine's new per-load
-- figure (the procedures machine_factor_restate_preview and
-- restate_machine_factor, sql/rpc): which lines a figure would now price,
-- and the record of each restatement made.

-- One restatement: the figure, the shift, why, the moment the device asked
-- (p_at), who, and what moved. Read within the organisation; written only by
-- restate_machine_factor.
create table factor_restatements (
  id uuid primary key default gen_random_uuid(),
  org_id uuid not null references orgs(id),
  site_id uuid not null references sites(id),
  machine_factor_id uuid not null references machine_factors(id),
  machine_id uuid not null references machines(id),
  shift_id uuid not null references shifts(id),
  reason text not null check (btrim(reason) <> ''),
  asked_at timestamptz not null,
  restated_by uuid,
  lines_restated integer not null,
  transactions_restated integer not null,
  loads_restated integer not null,
  bcm_before double precision not null,
  bcm_after double precision not null,
  created_at timestamptz not null default qrd.now()
);
create index on factor_restatements (org_id, shift_id);
alter table factor_restatements enable row level security;
create policy org_read on factor_restatements for select using (org_id = (select qrd.org_id()));
revoke all on factor_restatements from public, anon, authenticated;
grant select on factor_restatements to authenticated;

-- The shift running now at a site: the one holding the server's clock,
-- while it is open or in progress (a shift sent up or signed is not).
create or replace function qrd.running_shift(p_site uuid) returns shifts
language sql stable security definer set search_path = public, pg_temp as $$
  select s.* from shifts s
   where s.site_id = p_site and s.starts_at <= qrd.now() and qrd.now() < s.ends_at
     and s.status in ('open', 'in_progress')
   order by s.starts_at desc
   limit 1
$$;

-- The live lines of the figure's truck on the shift that the figure would
-- price now and that carry another figure. A line's figure is picked as the
-- logsheet picks it: the truck's figure for the line's material, else for
-- its kind, else its default; within each, a dated figure covering the
-- shift's day before a standing one. Ended figures and figures of 0 price
-- nothing.
create or replace function qrd.restatable_lines(p_figure uuid, p_shift uuid) returns setof logsheet_lines
language sql stable security definer set search_path = public, pg_temp as $$
  select l.*
    from machine_factors fig
    join shifts s on s.id = p_shift
    join logsheet_lines l on l.shift_id = s.id and l.truck_id = fig.machine_id and l.end_date is null
    join materials m on m.id = l.material_id
   where fig.id = p_figure and fig.basis = 'per_load' and fig.end_date is null
     and l.factor is distinct from fig.factor
     and (select f.id
            from machine_factors f
           where f.machine_id = l.truck_id and f.basis = 'per_load' and f.end_date is null and f.factor > 0
             and (f.material_id = l.material_id
                  or (f.material_id is null and (f.material_kind = m.kind or f.material_kind is null)))
             and coalesce(f.effective_from, s.shift_date) <= s.shift_date
             and coalesce(f.effective_to, s.shift_date) >= s.shift_date
           order by case when f.material_id is not null then 0 when f.material_kind is not null then 1 else 2 end,
                    case when f.effective_from is null and f.effective_to is null then 1 else 0 end,
                    f.created_at desc nulls last, f.id
           limit 1) = fig.id
$$;

-- A figure of the caller's organisation, or none: another organisation's
-- figure, or an id that is none, is unknown.
create or replace function qrd.own_figure(p_id text) returns machine_factors
language sql stable security definer set search_path = public, pg_temp as $$
  select f.* from machine_factors f where f.id = qrd.try_uuid(p_id) and f.org_id = (select qrd.org_id())
$$;

revoke execute on function qrd.running_shift(uuid), qrd.restatable_lines(uuid, uuid), qrd.own_figure(text)
  from public, anon, authenticated;
