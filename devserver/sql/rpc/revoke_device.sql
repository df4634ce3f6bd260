-- Signs one of the caller's devices out and ends the sign-in it was
-- registered under.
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
  -- Its sign-in ends: its refresh token is refused from now on, and its
  -- access token lapses at its expiry, as after a sign-out.
  delete from auth.sessions s
   using qrd.device_sessions ds
   where ds.device_id = saved.id and s.id = ds.session_id and s.user_id = auth.uid();
  delete from qrd.device_sessions where device_id = saved.id;
  return to_jsonb(saved);
end $$;
