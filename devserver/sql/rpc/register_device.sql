-- Registers (or refreshes) the caller's device and answers its row, and
-- keeps the sign-in it came with. A device that signs in again after being
-- signed out is in use again.
create or replace function public.register_device(
  p_device_uuid text, p_platform text default 'unknown', p_name text default null,
  p_model text default null, p_manufacturer text default null,
  p_os_version text default null, p_app_version text default null)
returns jsonb language plpgsql security definer set search_path = public, pg_temp as $$
declare
  me uuid := auth.uid();
  saved devices;
begin
  if me is null then
    raise exception 'Sign in to register a device.' using errcode = '42501';
  end if;
  if coalesce(btrim(p_device_uuid), '') = '' then
    raise exception 'A device needs its device id.' using errcode = '22023';
  end if;
  insert into devices as d (user_id, device_uuid, platform, name, model, manufacturer,
                            os_version, app_version, last_seen_at, revoked_at)
  values (me, p_device_uuid, coalesce(p_platform, 'unknown'), p_name, p_model, p_manufacturer,
          p_os_version, p_app_version, qrd.now(), null)
  on conflict (user_id, device_uuid) do update
     set platform = excluded.platform, name = excluded.name, model = excluded.model,
         manufacturer = excluded.manufacturer, os_version = excluded.os_version,
         app_version = excluded.app_version, last_seen_at = qrd.now(), revoked_at = null
  returning * into saved;
  -- The sign-in this registration came with, so that signing the device
  -- out can end it.
  if nullif(auth.jwt() ->> 'session_id', '') is not null then
    insert into qrd.device_sessions (device_id, session_id)
    values (saved.id, (auth.jwt() ->> 'session_id')::uuid)
    on conflict (device_id) do update set session_id = excluded.session_id;
  end if;
  update users set last_seen_at = qrd.now() where id = me;
  return to_jsonb(saved);
end $$;
