-- Signs one of the caller's devices out.
create or replace function public.revoke_device(p_device_id uuid)
returns jsonb language plpgsql security definer set search_path = public, pg_temp as $$
declare
  saved devices;
begin
  update devices set revoked_at = coalesce(revoked_at, qrd.now())
   where id = p_device_id and user_id = auth.uid()
  returning * into saved;
  if saved.id is null then
    raise exception 'None of your devices has that id.' using errcode = '22023';
  end if;
  return to_jsonb(saved);
end $$;
