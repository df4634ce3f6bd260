-- Redeems the caller's pending invitations: grants their roles and makes an
-- invited account active. Each invitation is asked again whether its inviter
-- may still make it (qrd.invite_refusal, with the inviter's rights of now);
-- one they may no longer make grants nothing and stays pending.
create or replace function public.accept_my_invite()
returns jsonb language plpgsql security definer set search_path = public, pg_temp as $$
declare
  me uuid := auth.uid();
  my_email text;
  accepted integer := 0;
  inv record;
begin
  if me is null then
    raise exception 'Sign in to accept an invitation.' using errcode = '42501';
  end if;
  -- The address as the sign-in service holds it: the profile's copy is not
  -- what the account signed in with.
  select email into my_email from auth.users where id = me;
  for inv in select * from invites
              where lower(email) = lower(my_email) and accepted_at is null
              order by created_at for update
  loop
    continue when inv.invited_by is null
               or qrd.invite_refusal(inv.invited_by, inv.org_id, my_email, inv.role_code, inv.site_id) is not null;
    insert into user_roles (org_id, user_id, role_code, site_id, granted_by)
    values (inv.org_id, me, inv.role_code, inv.site_id, inv.invited_by)
    on conflict do nothing;
    update users set org_id = coalesce(org_id, inv.org_id) where id = me;
    update invites set accepted_at = now() where id = inv.id;
    accepted := accepted + 1;
  end loop;
  update users set status = 'active' where id = me and status = 'invited';
  return jsonb_build_object('accepted', accepted);
end $$;
