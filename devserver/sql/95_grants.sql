-- Who may run which procedure. A signed-out request (anon) runs none; a
-- signed-in one runs the helpers the policies and defaults call and the
-- remote procedures (sql/rpc, which take the schema's default grant).
revoke execute on all functions in schema public, qrd, auth from public, anon;
grant execute on all functions in schema qrd to authenticated;
grant execute on function auth.jwt(), auth.uid() to authenticated;
grant execute on function public.digest(bytea, text) to authenticated;
