-- The month's actual production of a site, one row per stream and production
-- day of the month that holds p_period: the BCM of the site's current
-- transactions (a transaction's bcm, else its loads times its factor) by the
-- production day of their shift. Stood units move nothing, and loads on a
-- "Dozer gain" material carry no BCM (a dozer's gain comes from its pushes).
-- The caller reads as itself and needs site.read at the site.
create or replace function public.tracker_stream_month(p_site uuid, p_period date)
returns table (material_id uuid, day date, actual_bcm double precision)
language plpgsql stable security invoker set search_path = public, pg_temp as $$
#variable_conflict use_column
declare
  first_day date := date_trunc('month', p_period)::date;
begin
  if not qrd.can('site.read', p_site) then
    raise exception 'Not allowed: this needs site.read %.', qrd.site_words(p_site) using errcode = '42501';
  end if;
  return query
    select t.material_id, s.shift_date, sum(coalesce(t.bcm, t.loads * t.factor))::double precision
      from production_transactions t
      join shifts s on s.id = t.shift_id
      join materials m on m.id = t.material_id
     where t.site_id = p_site and s.site_id = p_site
       and s.shift_date >= first_day and s.shift_date < (first_day + interval '1 month')::date
       and t.end_date is null and t.kind <> 'stood'
       and lower(btrim(m.name)) <> 'dozer gain'
     group by t.material_id, s.shift_date
     order by s.shift_date, t.material_id;
end $$;
