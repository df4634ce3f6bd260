-- The loading and hauling machines of every site the caller may read
-- (report.read) over the shifts of the production days from p_from to p_to
-- (both included, as yyyy-mm-dd): a loading unit's loads and BCM as the
-- excavator of the live transactions (role "loader"), a truck's as their
-- truck (role "hauler"), and the machine's meter hours on those shifts (the
-- sum of v_machine_shift_hours.hours_worked; null when none is known).
-- Ordered by site code, role and fleet number.
create or replace function public.perf_machines(p_from text, p_to text)
returns table (site_id uuid, machine_id uuid, role text, loads integer, bcm double precision,
               hours double precision)
language plpgsql stable security invoker set search_path = public, pg_temp as $$
#variable_conflict use_column
declare
  span record := qrd.perf_days_between(p_from, p_to);
  readable uuid[] := qrd.perf_sites();
begin
  return query
    with range_shifts as (
      select s.id from shifts s
       where s.site_id = any(readable) and s.shift_date between span.first_day and span.last_day
    ), work as (
      select t.site_id, w.machine, w.as_role, t.loads as n, t.bcm as moved
        from production_transactions t
        join range_shifts rs on rs.id = t.shift_id
        cross join lateral (values (t.excavator_id, 'loader'), (t.truck_id, 'hauler')) w(machine, as_role)
       where t.end_date is null
    ), metered as (
      select h.machine_id as machine, sum(h.hours_worked) as worked
        from v_machine_shift_hours h join range_shifts rs on rs.id = h.shift_id
       group by h.machine_id
    )
    select w.site_id, w.machine, w.as_role, sum(w.n)::integer, sum(w.moved)::float8, min(mt.worked)::float8
      from work w
      join sites st on st.id = w.site_id
      join machines mc on mc.id = w.machine
      left join metered mt on mt.machine = w.machine
     group by st.code, w.site_id, w.as_role, mc.fleet_no, w.machine
     order by st.code, w.as_role, mc.fleet_no;
end $$;
