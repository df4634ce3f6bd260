-- The diesel of every site the caller may read (report.read) on the shifts
-- of the production days from p_from to p_to (both included, as
-- yyyy-mm-dd): the litres of the live movements per site, machine issued to
-- (none for deliveries and transfers) and kind. Ordered by site code, kind
-- and fleet number.
create or replace function public.perf_diesel(p_from text, p_to text)
returns table (site_id uuid, machine_id uuid, kind text, litres double precision)
language plpgsql stable security invoker set search_path = public, pg_temp as $$
#variable_conflict use_column
declare
  span record := qrd.perf_days_between(p_from, p_to);
  readable uuid[] := qrd.perf_sites();
begin
  return query
    with moves as (
      select m.site_id, case when m.kind = 'issue' then m.to_machine_id end as machine, m.kind as move_kind, m.litres
        from diesel_movements m join shifts s on s.id = m.shift_id
       where m.end_date is null and m.site_id = any(readable)
         and s.shift_date between span.first_day and span.last_day
    )
    select v.site_id, v.machine, v.move_kind, sum(v.litres)::float8
      from moves v
      join sites st on st.id = v.site_id
      left join machines mc on mc.id = v.machine
     group by st.code, v.site_id, v.move_kind, mc.fleet_no, v.machine
     order by st.code, v.move_kind, mc.fleet_no nulls first;
end $$;
