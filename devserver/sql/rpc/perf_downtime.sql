-- The downtime of every site the caller may read (report.read) on the shifts
-- of the production days from p_from to p_to (both included, as
-- yyyy-mm-dd): per site, category and whether the stop names a machine
-- (machine_bound), the minutes stopped (an open stop up to the server's now)
-- and the number of stops. Voided stops do not count. Ordered by site code,
-- category and machine_bound.
create or replace function public.perf_downtime(p_from text, p_to text)
returns table (site_id uuid, category text, machine_bound boolean, minutes double precision, stops integer)
language plpgsql stable security invoker set search_path = public, pg_temp as $$
#variable_conflict use_column
declare
  span record := qrd.perf_days_between(p_from, p_to);
  readable uuid[] := qrd.perf_sites();
  at_now timestamptz := qrd.now();
begin
  return query
    select d.site_id, d.category, d.machine_id is not null,
           sum(greatest(extract(epoch from coalesce(d.resumed_at, at_now) - d.stopped_at), 0) / 60)::float8,
           count(*)::integer
      from downtime d
      join shifts s on s.id = d.shift_id
      join sites st on st.id = d.site_id
     where d.end_date is null and d.site_id = any(readable)
       and s.shift_date between span.first_day and span.last_day
     group by st.code, d.site_id, d.category, d.machine_id is not null
     order by st.code, d.category, d.machine_id is not null;
end $$;
