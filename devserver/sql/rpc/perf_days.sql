-- Plan and actual of every site the caller may read (report.read), one row
-- per site and production day from p_from to p_to (both included, as
-- yyyy-mm-dd) that has a plan or a move: the planned BCM of each material
-- kind (the day plans of every shift scope, on their plan_date) and the BCM
-- moved (the signed bcm of the live transactions, on their shift's
-- shift_date). Ordered by site code and day.
create or replace function public.perf_days(p_from text, p_to text)
returns table (site_id uuid, day date, waste_planned double precision, waste_actual double precision,
               coal_planned double precision, coal_actual double precision,
               rehandle_planned double precision, rehandle_actual double precision)
language plpgsql stable security invoker set search_path = public, pg_temp as $$
#variable_conflict use_column
declare
  span record := qrd.perf_days_between(p_from, p_to);
  readable uuid[] := qrd.perf_sites();
begin
  return query
    with figures as (
      select p.site_id, p.plan_date as on_day, m.kind, p.planned_bcm as planned, 0::float8 as moved
        from production_plan p join materials m on m.id = p.material_id
       where p.site_id = any(readable) and p.plan_date between span.first_day and span.last_day
      union all
      select t.site_id, s.shift_date, m.kind, 0, t.bcm
        from production_transactions t
        join shifts s on s.id = t.shift_id
        join materials m on m.id = t.material_id
       where t.end_date is null and t.site_id = any(readable)
         and s.shift_date between span.first_day and span.last_day
    )
    select f.site_id, f.on_day,
           coalesce(sum(f.planned) filter (where f.kind = 'waste'), 0)::float8,
           coalesce(sum(f.moved) filter (where f.kind = 'waste'), 0)::float8,
           coalesce(sum(f.planned) filter (where f.kind = 'coal'), 0)::float8,
           coalesce(sum(f.moved) filter (where f.kind = 'coal'), 0)::float8,
           coalesce(sum(f.planned) filter (where f.kind = 'rehandle'), 0)::float8,
           coalesce(sum(f.moved) filter (where f.kind = 'rehandle'), 0)::float8
      from figures f join sites st on st.id = f.site_id
     group by st.code, f.site_id, f.on_day
     order by st.code, f.on_day;
end $$;
