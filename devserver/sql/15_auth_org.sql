-- The account's organisation is the sign-in service's own record
-- (auth.users.raw_app_meta_data), which every token carries. A profile row
-- that the server or one of its procedures writes brings it along; a change
-- made by a request role never reaches it.
create or replace function auth.keep_org_of_account() returns trigger
language plpgsql as $$
begin
  if current_user in ('anon', 'authenticated') then
    return new;
  end if;
  if tg_op = 'INSERT' or new.org_id is distinct from old.org_id then
    update auth.users
       set raw_app_meta_data = case when new.org_id is null then raw_app_meta_data - 'org_id'
                                    else raw_app_meta_data || jsonb_build_object('org_id', new.org_id::text) end
     where id = new.id;
  end if;
  return new;
end $$;

create trigger keep_org_of_account after insert or update of org_id on public.users
  for each row execute function auth.keep_org_of_account();
