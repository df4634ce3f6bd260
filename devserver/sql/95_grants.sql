-- Who may run which procedure. A signed-out request (anon) runs none; a
-- signed-in one runs the helpers the policies and defaults call and the
-- remote procedures (both take the schemas' default grant, 00_base.sql).
revoke execute on all functions in schema public, qrd, auth from public, anon;
grant execute on function auth.jwt(), auth.uid() to authenticated;
grant execute on function public.digest(bytea, text) to authenticated;
