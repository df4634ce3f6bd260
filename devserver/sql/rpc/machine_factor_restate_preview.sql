-- Which of the running shift's loads a machine's per-load figure would
-- restate: one row per material and old figure of the figure's truck, with
-- its lines and loads and the BCM before and after (each load priced as
-- qrd.price_transaction prices it). Needs masterdata.manage at the machine's
-- site. A figure of another organisation, a figure per hour or an ended one,
-- and a site with no shift running give no rows.
create or replace function public.machine_factor_restate_preview(p_machine_factor_id text)
returns table (shift_id uuid, truck_id uuid, material_id uuid, lines integer, loads integer,
               factor_from double precision, factor_to double precision,
               bcm_before double precision, bcm_after double precision)
language plpgsql stable security definer set search_path = public, pg_temp as $$
#variable_conflict use_column
declare
  fig machine_factors := qrd.own_figure(p_machine_factor_id);
  site uuid;
  running shifts;
begin
  if fig.id is null then
    return;
  end if;
  site := qrd.site_of('machines', fig.machine_id);
  perform qrd.must('{masterdata.manage}', site);
  running := qrd.running_shift(site);
  if running.id is null then
    return;
  end if;
  return query
    select running.id, fig.machine_id, l.material_id, count(distinct l.id)::integer,
           coalesce(sum(t.loads), 0)::integer, l.factor, fig.factor,
           coalesce(sum(coalesce(t.bcm, round((t.loads * t.factor)::numeric, 3)::double precision)), 0)::double precision,
           coalesce(sum(round((t.loads * fig.factor)::numeric, 3)), 0)::double precision
      from qrd.restatable_lines(fig.id, running.id) l
      left join production_transactions t on t.line_id = l.id and t.end_date is null
     group by l.material_id, l.factor
     order by l.material_id, l.factor;
end $$;
