-- A stop starts within its shift, or within the half hour either side of it
-- that a clerk may need for a stop logged at the change of shift. A request
-- that files or moves a stop further out is refused; the server's own
-- statements (the demo mine, fixtures) are let through.
create or replace function qrd.stop_shift_bounds(p_shift uuid, out starts_at timestamptz, out ends_at timestamptz)
language sql stable security definer set search_path = public, pg_temp as $$
  select s.starts_at, s.ends_at from shifts s where s.id = p_shift
$$;

create or replace function qrd.refuse_stop_outside_its_shift() returns trigger
language plpgsql as $$
declare
  bounds record;
begin
  if not qrd.is_request() then
    return new;
  end if;
  if tg_op = 'UPDATE' and new.stopped_at is not distinct from old.stopped_at
     and new.shift_id is not distinct from old.shift_id then
    return new;
  end if;
  select * into bounds from qrd.stop_shift_bounds(new.shift_id);
  if bounds.starts_at is null then
    return new;
  end if;
  if new.stopped_at < bounds.starts_at - interval '30 minutes'
     or new.stopped_at > bounds.ends_at + interval '30 minutes' then
    raise exception 'That stop time is outside its shift, even with the half hour either side that is allowed.'
      using errcode = 'check_violation';
  end if;
  return new;
end $$;

create trigger refuse_stop_outside_its_shift before insert or update on downtime
  for each row execute function qrd.refuse_stop_outside_its_shift();
