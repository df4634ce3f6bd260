-- What every site the caller may read (report.read) moved hour by hour: per
-- site, hour slot from p_from (included) to p_to (excluded), both ISO-8601
-- instants with their offset, and material kind, the BCM and the loads of
-- the live transactions (reversals count against them). Ordered by site
-- code, hour slot and kind.
create or replace function public.perf_hours(p_from text, p_to text)
returns table (site_id uuid, hour_slot timestamptz, material_kind text, bcm double precision, loads integer)
language plpgsql stable security invoker set search_path = public, pg_temp as $$
#variable_conflict use_column
declare
  span record := qrd.perf_instants_between(p_from, p_to);
  readable uuid[] := qrd.perf_sites();
begin
  return query
    select t.site_id, t.hour_slot, m.kind, sum(t.bcm)::float8, sum(t.loads)::integer
      from production_transactions t
      join materials m on m.id = t.material_id
      join sites st on st.id = t.site_id
     where t.end_date is null and t.site_id = any(readable)
       and t.hour_slot >= span.first_at and t.hour_slot < span.last_at
     group by st.code, t.site_id, t.hour_slot, m.kind
     order by st.code, t.hour_slot, m.kind;
end $$;
