-- Files the writes the server refused, so they can be reviewed and restored.
-- Rows of a procedure call carry no organisation: they take the caller's.
create or replace function public.file_refused_captures(p_rows jsonb)
returns jsonb language plpgsql security invoker set search_path = public, pg_temp as $$
declare
  filed integer;
begin
  if jsonb_typeof(p_rows) is distinct from 'array' then
    raise exception 'p_rows must be a list of refused captures.' using errcode = '22023';
  end if;
  insert into refused_captures (org_id, site_id, shift_id, table_name, row_id, method, status,
                                error, payload, refused_at, filed_by)
  select coalesce(nullif(r ->> 'org_id', '')::uuid, qrd.org_id()),
         nullif(r ->> 'site_id', '')::uuid,
         nullif(r ->> 'shift_id', '')::uuid,
         r ->> 'table_name',
         r ->> 'row_id',
         coalesce(r ->> 'method', 'POST'),
         (r ->> 'status')::integer,
         r ->> 'error',
         coalesce(r -> 'payload', '{}'::jsonb),
         coalesce((r ->> 'refused_at')::timestamptz, qrd.now()),
         auth.uid()
    from jsonb_array_elements(p_rows) r;
  get diagnostics filed = row_count;
  return jsonb_build_object('filed', filed);
end $$;
