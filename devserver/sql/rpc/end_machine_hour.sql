-- Ends a machine's hour on a shift: the unended lines of that hour (of one
-- truck under one loading unit when an excavator is given) and their unended
-- transactions. Answers what it ended: each ended row's BCM is its bcm, else
-- its loads times its factor. Nothing is deleted.
create or replace function public.end_machine_hour(
  p_shift_id uuid, p_machine_id uuid, p_hour_slot timestamptz, p_reason text,
  p_ended_at timestamptz, p_excavator_id text default null)
returns table (lines_ended integer, transactions_ended integer, loads_ended integer,
               bcm_removed double precision)
language plpgsql security invoker set search_path = public, pg_temp as $$
declare
  excavator uuid := nullif(btrim(coalesce(p_excavator_id, '')), '')::uuid;
  ended_at timestamptz := coalesce(p_ended_at, qrd.now());
  line_ids uuid[];
begin
  select coalesce(array_agg(l.id), '{}') into line_ids
    from logsheet_lines l
   where l.shift_id = p_shift_id and l.hour_slot = p_hour_slot and l.end_date is null
     and ((excavator is null and l.excavator_id = p_machine_id)
       or (excavator is not null and l.excavator_id = excavator and l.truck_id = p_machine_id));

  update logsheet_lines
     set end_date = ended_at, end_reason = p_reason, end_machine_id = p_machine_id
   where id = any(line_ids);
  lines_ended := cardinality(line_ids);

  with ended as (
    update production_transactions t
       set end_date = ended_at, end_reason = p_reason
     where t.line_id = any(line_ids) and t.end_date is null
    returning t.loads, t.factor, t.bcm)
  select count(*)::integer, coalesce(sum(e.loads), 0)::integer,
         coalesce(sum(coalesce(e.bcm, e.loads * e.factor)), 0)
    into transactions_ended, loads_ended, bcm_removed
    from ended e;
  return next;
end $$;
