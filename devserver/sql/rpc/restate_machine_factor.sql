-- Moves the running shift's loads onto a machine's per-load figure: the lines
-- the preview names that were created before the moment the device asked
-- (p_at), and their live transactions (repriced by qrd.price_transaction).
-- Needs masterdata.manage at the machine's site and a reason. Answers what
-- moved; 0 and 0 when the named shift is no longer running (sent up, signed,
-- over) or nothing is left on another figure. Each restatement that moved
-- something is recorded in factor_restatements.
create or replace function public.restate_machine_factor(p_machine_factor_id text, p_reason text, p_shift_id text,
                                                         p_at text)
returns jsonb language plpgsql volatile security definer set search_path = public, pg_temp as $$
#variable_conflict use_column
declare
  fig machine_factors := qrd.own_figure(p_machine_factor_id);
  site uuid;
  running shifts;
  asked timestamptz;
  why text := btrim(coalesce(p_reason, ''));
  line_ids uuid[] := '{}';
  lines_moved integer := 0;
  transactions_moved integer := 0;
  loads_moved integer := 0;
  before double precision := 0;
  after double precision := 0;
begin
  if fig.id is null then
    raise exception 'No machine figure of your organisation has that id, so nothing was restated.'
      using errcode = '22023';
  end if;
  site := qrd.site_of('machines', fig.machine_id);
  perform qrd.must('{masterdata.manage}', site);
  if why = '' then
    raise exception 'A restatement needs a reason, so nothing was restated.' using errcode = '22023';
  end if;
  asked := qrd.try_instant(p_at);
  if asked is null or nullif(btrim(coalesce(p_at, '')), '') is null then
    raise exception 'The moment of the restatement could not be read, so nothing was restated.'
      using errcode = '22007';
  end if;
  -- The shift's row is held until the end, so it is not sent up meanwhile.
  select s.* into running from shifts s where s.id = (qrd.running_shift(site)).id for update;
  if running.id is null or running.id is distinct from qrd.try_uuid(p_shift_id)
     or running.status not in ('open', 'in_progress') then
    return jsonb_build_object('lines_restated', 0, 'transactions_restated', 0, 'loads_restated', 0,
                              'bcm_before', 0, 'bcm_after', 0);
  end if;

  select coalesce(array_agg(l.id), '{}') into line_ids
    from qrd.restatable_lines(fig.id, running.id) l
   where l.created_at < asked;

  select count(*)::integer, coalesce(sum(t.loads), 0)::integer,
         coalesce(sum(coalesce(t.bcm, round((t.loads * t.factor)::numeric, 3)::double precision)), 0)
    into transactions_moved, loads_moved, before
    from production_transactions t
   where t.line_id = any(line_ids) and t.end_date is null;
  update production_transactions t set factor = fig.factor
   where t.line_id = any(line_ids) and t.end_date is null;
  select coalesce(sum(t.bcm), 0) into after
    from production_transactions t
   where t.line_id = any(line_ids) and t.end_date is null;
  update logsheet_lines l set factor = fig.factor where l.id = any(line_ids);
  lines_moved := cardinality(line_ids);

  if lines_moved > 0 or transactions_moved > 0 then
    insert into factor_restatements (org_id, site_id, machine_factor_id, machine_id, shift_id, reason, asked_at,
                                     restated_by, lines_restated, transactions_restated, loads_restated,
                                     bcm_before, bcm_after)
    values (fig.org_id, site, fig.id, fig.machine_id, running.id, why, asked, auth.uid(), lines_moved,
            transactions_moved, loads_moved, before, after);
  end if;
  return jsonb_build_object('lines_restated', lines_moved, 'transactions_restated', transactions_moved,
                            'loads_restated', loads_moved, 'bcm_before', before, 'bcm_after', after);
end $$;
