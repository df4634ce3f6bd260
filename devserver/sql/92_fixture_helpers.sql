-- What the fixtures of sql/fixtures share; the server's own, run by no request.

-- A shift taken back with everything filed on it, as if nobody had started it.
create or replace function qrd.take_back_shift(p_shift uuid) returns void
language plpgsql as $$
declare t text;
begin
  foreach t in array array['production_transactions', 'rollovers', 'hour_comments', 'machine_shift_duties',
                           'machine_meter_readings', 'diesel_movements', 'diesel_sheets', 'downtime',
                           'logsheet_lines', 'shift_assignments'] loop
    execute format('delete from %I where shift_id = $1', t) using p_shift;
  end loop;
  delete from shifts where id = p_shift;
end $$;
revoke execute on function qrd.take_back_shift(uuid) from public, authenticated;
